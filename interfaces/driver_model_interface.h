#pragma once
/*
 * The C interface between the simulator and an external driver-model library.
 *
 * A vehicle type may be driven by such a library instead of the built-in
 * car following. The library is a shared object exporting three plain C
 * functions under these exact names; the simulator passes the state of each
 * of its vehicles value by value and reads back the driver's decisions.
 *
 * Every value carries a data code (below), two indices and three value
 * slots. Only the slot of the code's kind is meaningful: integer codes use
 * the 32-bit integer, double codes the double, text codes the narrow (UTF-8)
 * text; the other two are passed as 0 (text: null). Global data use indices
 * 0 and 0; for a neighbouring vehicle index 1 is its relative lane (+2 ... -2,
 * positive to the left) and index 2 its relative position (+1 first ahead,
 * -1 first behind, ...). Each function returns 0 for failure.
 *
 * A text the library hands out through DriverModelGetValue stays owned by the
 * library and valid until its next call.
 *
 * The calls of one step may come from several threads at once; a library
 * that keeps state per vehicle guards it itself.
 *
 * Usable from C and C++.
 */

#include <stdint.h>

#if defined(__GNUC__)
#define ZOLVAN_DRIVER_MODEL_EXPORT __attribute__((visibility("default")))
#else
#define ZOLVAN_DRIVER_MODEL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The commands of DriverModelExecuteCommand. */
enum DriverModelCommand {
  DRIVER_COMMAND_INIT = 0,          /* once after loading, before the first vehicle */
  DRIVER_COMMAND_CREATE_DRIVER = 1, /* a vehicle (DRIVER_DATA_VEH_ID) entered the network */
  DRIVER_COMMAND_KILL_DRIVER = 2,   /* a vehicle (DRIVER_DATA_VEH_ID) left the network */
  DRIVER_COMMAND_MOVE_DRIVER = 3    /* decide for the vehicle whose values were just set */
};

/* The data codes. The comment gives the value kind: int, double or text. */
enum DriverModelDataCode {
  /* Simulation */
  DRIVER_DATA_PATH = 101,           /* text: folder of the driver-model data */
  DRIVER_DATA_TIMESTEP = 102,       /* double: s */
  DRIVER_DATA_TIME = 103,           /* double: simulation time, s */
  DRIVER_DATA_PARAMETERFILE = 104,  /* text: the vehicle type's parameter file, full path */
  DRIVER_DATA_STATUS = 105,         /* int: 0 fine, 1 to 3 warning, other fatal */
  DRIVER_DATA_STATUS_DETAILS = 106, /* text: explains the status */

  /* The vehicle being driven */
  DRIVER_DATA_VEH_ID = 201,                  /* int */
  DRIVER_DATA_VEH_LANE = 202,                /* int */
  DRIVER_DATA_VEH_ODOMETER = 203,            /* double: m */
  DRIVER_DATA_VEH_LANE_ANGLE = 204,          /* double: rad */
  DRIVER_DATA_VEH_LATERAL_POSITION = 205,    /* double: m from the lane centre */
  DRIVER_DATA_VEH_VELOCITY = 206,            /* double: m/s */
  DRIVER_DATA_VEH_ACCELERATION = 207,        /* double: m/s2 */
  DRIVER_DATA_VEH_LENGTH = 208,              /* double: m */
  DRIVER_DATA_VEH_WIDTH = 209,               /* double: m */
  DRIVER_DATA_VEH_WEIGHT = 210,              /* double: kg */
  DRIVER_DATA_VEH_MAX_ACCELERATION = 211,    /* double: m/s2 */
  DRIVER_DATA_VEH_TURNING_INDICATOR = 212,   /* int */
  DRIVER_DATA_VEH_CATEGORY = 213,            /* int */
  DRIVER_DATA_VEH_PREFERRED_REL_LANE = 214,  /* int */
  DRIVER_DATA_VEH_USE_PREFERRED_LANE = 215,  /* int */
  DRIVER_DATA_VEH_DESIRED_VELOCITY = 216,    /* double: m/s */
  DRIVER_DATA_VEH_X_COORDINATE = 217,        /* double: m */
  DRIVER_DATA_VEH_Y_COORDINATE = 218,        /* double: m */
  DRIVER_DATA_VEH_TYPE = 219,                /* int */
  DRIVER_DATA_VEH_COLOR = 220,               /* int */
  DRIVER_DATA_VEH_CURRENT_LINK = 221,        /* int */
  DRIVER_DATA_VEH_NEXT_LINKS = 222,          /* int */
  DRIVER_DATA_VEH_ACTIVE_LANE_CHANGE = 223,  /* int */
  DRIVER_DATA_VEH_REL_TARGET_LANE = 224,     /* int */
  DRIVER_DATA_VEH_DESTINATION_LINK = 225,    /* int */
  DRIVER_DATA_VEH_Z_COORDINATE = 226,        /* double: m */
  DRIVER_DATA_VEH_HEIGHT = 227,              /* double: m */

  /* Neighbouring vehicles (indices: relative lane, relative position) */
  DRIVER_DATA_NVEH_ID = 301,                 /* int */
  DRIVER_DATA_NVEH_LANE_ANGLE = 302,         /* double: rad */
  DRIVER_DATA_NVEH_LATERAL_POSITION = 303,   /* double: m */
  DRIVER_DATA_NVEH_DISTANCE = 304,           /* double: m, front to front */
  DRIVER_DATA_NVEH_REL_VELOCITY = 305,       /* double: m/s, own minus its speed */
  DRIVER_DATA_NVEH_ACCELERATION = 306,       /* double: m/s2 */
  DRIVER_DATA_NVEH_LENGTH = 307,             /* double: m */
  DRIVER_DATA_NVEH_WIDTH = 308,              /* double: m */
  DRIVER_DATA_NVEH_WEIGHT = 309,             /* double: kg */
  DRIVER_DATA_NVEH_TURNING_INDICATOR = 310,  /* int */
  DRIVER_DATA_NVEH_CATEGORY = 311,           /* int */
  DRIVER_DATA_NVEH_LANE_CHANGE = 312,        /* int */

  /* Lanes and link geometry */
  DRIVER_DATA_NO_OF_LANES = 401,             /* int */
  DRIVER_DATA_LANE_WIDTH = 501,              /* double: m */
  DRIVER_DATA_LANE_END_DISTANCE = 502,       /* double: m */
  DRIVER_DATA_RADIUS = 601,                  /* double: m */
  DRIVER_DATA_MIN_RADIUS = 602,              /* double: m */
  DRIVER_DATA_DIST_TO_MIN_RADIUS = 603,      /* double: m */
  DRIVER_DATA_SLOPE = 604,                   /* double */
  DRIVER_DATA_SLOPE_AHEAD = 605,             /* double */

  /* Signals and speed limits ahead */
  DRIVER_DATA_SIGNAL_DISTANCE = 701,         /* double: m */
  DRIVER_DATA_SIGNAL_STATE = 702,            /* int */
  DRIVER_DATA_SIGNAL_STATE_START = 703,      /* double: s */
  DRIVER_DATA_SPEED_LIMIT_DISTANCE = 704,    /* double: m */
  DRIVER_DATA_SPEED_LIMIT_VALUE = 705,       /* double: km/h */

  /* The driver's answers and requests */
  DRIVER_DATA_WANTS_SUGGESTION = 801,          /* int: non-zero = wants the built-in suggestion */
  DRIVER_DATA_DESIRED_ACCELERATION = 802,      /* double: m/s2 */
  DRIVER_DATA_DESIRED_LANE_ANGLE = 803,        /* double: rad */
  DRIVER_DATA_ACTIVE_LANE_CHANGE = 804,        /* int */
  DRIVER_DATA_REL_TARGET_LANE = 805,           /* int */
  DRIVER_DATA_SIMPLE_LANECHANGE = 806,         /* int: non-zero = uses the simple lane change */
  DRIVER_DATA_VEH_LEAVES_NETWORK = 807,        /* int */
  DRIVER_DATA_VEH_REAR_X_COORDINATE = 808,     /* double: m */
  DRIVER_DATA_VEH_REAR_Y_COORDINATE = 809,     /* double: m */
  DRIVER_DATA_USES_PEDESTRIAN_POLYGONS = 810,  /* int */
  DRIVER_DATA_VEH_REAR_Z_COORDINATE = 811,     /* double: m */

  /* Link segment and signal head geometry */
  DRIVER_DATA_LINK_SEGMENT_UP_RIGHT_X = 901,    /* double: m */
  DRIVER_DATA_LINK_SEGMENT_UP_RIGHT_Y = 902,    /* double: m */
  DRIVER_DATA_LINK_SEGMENT_UP_LEFT_X = 903,     /* double: m */
  DRIVER_DATA_LINK_SEGMENT_UP_LEFT_Y = 904,     /* double: m */
  DRIVER_DATA_LINK_SEGMENT_DOWN_RIGHT_X = 905,  /* double: m */
  DRIVER_DATA_LINK_SEGMENT_DOWN_RIGHT_Y = 906,  /* double: m */
  DRIVER_DATA_LINK_SEGMENT_DOWN_LEFT_X = 907,   /* double: m */
  DRIVER_DATA_LINK_SEGMENT_DOWN_LEFT_Y = 908,   /* double: m */
  DRIVER_DATA_SIGNAL_HEAD_POS_RIGHT_X = 921,    /* double: m */
  DRIVER_DATA_SIGNAL_HEAD_POS_RIGHT_Y = 922,    /* double: m */
  DRIVER_DATA_SIGNAL_HEAD_POS_LEFT_X = 923,     /* double: m */
  DRIVER_DATA_SIGNAL_HEAD_POS_LEFT_Y = 924,     /* double: m */

  /* Pedestrian polygons */
  DRIVER_DATA_PEDESTRIAN_POLYGON_VERTEX_X = 1000,          /* double: m */
  DRIVER_DATA_PEDESTRIAN_POLYGON_VERTEX_Y = 1001,          /* double: m */
  DRIVER_DATA_PEDESTRIAN_POLYGON_VERTEX_Z = 1002,          /* double: m */
  DRIVER_DATA_PEDESTRIAN_POLYGON_IS_SOURCE = 2000,         /* int */
  DRIVER_DATA_PEDESTRIAN_POLYGON_IS_INTERMEDIATE = 2001,   /* int */
  DRIVER_DATA_PEDESTRIAN_POLYGON_IS_DESTINATION = 2002,    /* int */
  DRIVER_DATA_PEDESTRIAN_POLYGON_IS_OBSTACLE = 2003,       /* int */
  DRIVER_DATA_PEDESTRIAN_POLYGON_NAME = 2004,              /* text */
  DRIVER_DATA_VEH_ORIGIN_POLYGON = 3000,                   /* int */
  DRIVER_DATA_VEH_NEXTMOST_DESTINATION_POLYGONS = 3001,    /* int */
  DRIVER_DATA_VEH_IDLE_TIME_AT_NEXTMOST_DESTINATION_POLYGONS = 3002, /* double: s */
  DRIVER_DATA_PEDESTRIAN_POLYGON_CUT_START_VERTEX = 4000,  /* int */
  DRIVER_DATA_PEDESTRIAN_POLYGON_CUT_END_VERTEX = 4001,    /* int */
  DRIVER_DATA_VEH_BARRIER_STATE = 5000,                    /* int */
  DRIVER_DATA_PEDESTRIAN_TEMPORARY_OBSTACLE_VERTEX_X = 6000, /* double: m */
  DRIVER_DATA_PEDESTRIAN_TEMPORARY_OBSTACLE_VERTEX_Y = 6001, /* double: m */
  DRIVER_DATA_PEDESTRIAN_TEMPORARY_OBSTACLE_VERTEX_Z = 6002  /* double: m */
};

/* The three entry points a library exports. */
ZOLVAN_DRIVER_MODEL_EXPORT int32_t DriverModelSetValue(int32_t type, int32_t index1, int32_t index2,
                                                       int32_t longValue, double doubleValue,
                                                       const char* stringValue);
ZOLVAN_DRIVER_MODEL_EXPORT int32_t DriverModelGetValue(int32_t type, int32_t index1, int32_t index2,
                                                       int32_t* longValue, double* doubleValue,
                                                       const char** stringValue);
ZOLVAN_DRIVER_MODEL_EXPORT int32_t DriverModelExecuteCommand(int32_t number);

/* Their types, as the simulator binds them after loading. */
typedef int32_t (*DriverModelSetValueFunction)(int32_t, int32_t, int32_t, int32_t, double, const char*);
typedef int32_t (*DriverModelGetValueFunction)(int32_t, int32_t, int32_t, int32_t*, double*, const char**);
typedef int32_t (*DriverModelExecuteCommandFunction)(int32_t);

#ifdef __cplusplus
}
#endif
