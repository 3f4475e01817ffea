#pragma once
/*
 * The C interface between the simulator and an external pedestrian-model
 * library.
 *
 * Pedestrians walk in such a library. Every partition of every level, and
 * every stopping transit vehicle with passengers, runs its own instance: the
 * simulator copies the library file to a new temporary file per instance and
 * loads the copy, so that each instance has its own global state. One
 * instance is never called from two threads at once; different instances
 * may be called from different threads at the same time.
 *
 * The library exports the nineteen plain C functions below under these exact
 * names; the first sixteen are required, the last three optional. The
 * simulator looks for an optional one when it loads the library and does
 * without it when it is missing.
 *
 * Values go through PedestrianModelSetValue and PedestrianModelGetValue with a
 * value code (PedestrianModelValueCode), two indices and three value slots.
 * Only the slot of the code's kind is meaningful; the others are 0 (text:
 * null). Texts are UTF-8 and zero-terminated; a text handed out by the library
 * stays owned by it and valid until its next call. Functions returning int32_t
 * answer non-zero for success.
 *
 * Coordinates are metres in the network's plane, speeds m/s unless a code
 * says km/h, times seconds.
 *
 * Usable from C and C++.
 */

#include <stdint.h>

#if defined(__GNUC__)
#define ZOLVAN_PEDESTRIAN_MODEL_EXPORT __attribute__((visibility("default")))
#else
#define ZOLVAN_PEDESTRIAN_MODEL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A read-only view of the simulator's growable array of reals: the library
 * reads it during the call and keeps no reference. */
typedef struct PedestrianModelRealSequence {
  const double* first;          /* first element */
  const double* last;           /* one past the last element */
  const double* end_of_storage; /* one past the reserved storage; >= last */
} PedestrianModelRealSequence;

/* One point of a wall polyline. */
typedef struct PedestrianModelPoint {
  double x;
  double y;
} PedestrianModelPoint;

/* The same view over points: consecutive points form wall segments; a point
 * whose x and y are both NaN separates one wall polyline from the next. */
typedef struct PedestrianModelPointSequence {
  const PedestrianModelPoint* first;
  const PedestrianModelPoint* last;
  const PedestrianModelPoint* end_of_storage;
} PedestrianModelPointSequence;

/* One entry of an ordered table of reals keyed by pedestrian-type number. */
typedef struct PedestrianModelTypeValue {
  int32_t pedestrianType;
  double value;
} PedestrianModelTypeValue;

/* A table of such entries, ascending by type. */
typedef struct PedestrianModelTypeTable {
  const PedestrianModelTypeValue* entries;
  uint32_t count;
} PedestrianModelTypeTable;

/* The commands of PedestrianModelExecuteCommand (the argument is always 0). */
enum PedestrianModelCommand {
  PEDESTRIAN_COMMAND_START = 0,  /* start the instance after its static set-up */
  PEDESTRIAN_COMMAND_CREATE = 1, /* create the pedestrian whose values were just sent */
  PEDESTRIAN_COMMAND_FETCH = 3   /* compute the state of the selected pedestrian before it is read */
};

/* The value codes. "selected": index1 0, acting on the pedestrian chosen by the
 * last PEDESTRIAN_DATA_SELECT; "number": index1 is the pedestrian's number;
 * "area": index1 is the model area number. The comment gives the kind. */
enum PedestrianModelValueCode {
  PEDESTRIAN_DATA_PATH = 101,             /* set, text: folder of the model's data files */
  PEDESTRIAN_DATA_BEHAVIOR_FILE = 102,    /* set, int: walking-behaviour number of the type being prepared */
  PEDESTRIAN_DATA_TIMESTEP = 103,         /* set, real: time-step length, s */
  PEDESTRIAN_DATA_TIME = 104,             /* set, real: simulation time to advance to, s */
  PEDESTRIAN_DATA_SEED = 107,             /* set, int: random seed */
  PEDESTRIAN_DATA_THREADS = 109,          /* set, int: threads the instance may use */
  PEDESTRIAN_DATA_NETPARA_REAL1 = 110,    /* set, real: network parameter */
  PEDESTRIAN_DATA_NETPARA_FLAG1 = 111,    /* set, int 0/1: network parameter */
  PEDESTRIAN_DATA_STARTUP_VALUE = 112,    /* get, real: read once after start */
  PEDESTRIAN_DATA_NETPARA_FLAG2 = 114,    /* set, int 0/1: network parameter */
  PEDESTRIAN_DATA_NETPARA_REAL2 = 115,    /* set, real: network parameter */
  PEDESTRIAN_DATA_NETPARA_REAL3 = 116,    /* set, real: network parameter */
  PEDESTRIAN_DATA_NETPARA_REAL4 = 117,    /* set, real: network parameter */
  PEDESTRIAN_DATA_AREA_X = 201,           /* set, real: area, index2 vertex from 0: outline x */
  PEDESTRIAN_DATA_AREA_Y = 202,           /* set, real: outline y */
  PEDESTRIAN_DATA_AREA_Z = 203,           /* set, real: outline z (0.0) */
  PEDESTRIAN_DATA_AREA_NAME = 301,        /* set, text: area name */
  PEDESTRIAN_DATA_AREA_DESTINATION = 304, /* set, int: area is a destination (1) */
  PEDESTRIAN_DATA_AREA_PT_WAITING = 306,  /* set, int 0/1: area is a transit waiting area */
  PEDESTRIAN_DATA_SELECT = 401,           /* set, int: selects the pedestrian with this number */
  PEDESTRIAN_DATA_TYPE = 402,             /* set, int: index1 0 type being prepared, or number: its type */
  PEDESTRIAN_DATA_LENGTH = 403,           /* set, real, number: body depth, m */
  PEDESTRIAN_DATA_WIDTH = 404,            /* set, real, number: body width, m */
  PEDESTRIAN_DATA_HEIGHT = 406,           /* set, real, number: height, m */
  PEDESTRIAN_DATA_COLOR = 407,            /* set/get, int, number: first colour (ARGB) */
  PEDESTRIAN_DATA_DESIRED_SPEED = 410,    /* set, real, number or selected: desired speed, km/h */
  PEDESTRIAN_DATA_STEERING = 411,         /* set, int, number: 0 the model steers, 1 it does not */
  PEDESTRIAN_DATA_INITIAL_SPEED = 412,    /* set, real, number: initial speed, m/s */
  PEDESTRIAN_DATA_WAITING_TIME = 508,     /* set/get, real, selected: remaining waiting time, s */
  PEDESTRIAN_DATA_LEAVES = 601,           /* get, int, number: the pedestrian leaves the network */
  PEDESTRIAN_DATA_FRONT_X = 602,          /* set, real, number: front point x of a new pedestrian */
  PEDESTRIAN_DATA_FRONT_Y = 603,          /* set, real, number: front point y of a new pedestrian */
  PEDESTRIAN_DATA_SPEED = 608,            /* set, real, selected: current speed, m/s */
  PEDESTRIAN_DATA_BEHAVIOR = 610,         /* set, int, number or selected: walking-behaviour number */
  PEDESTRIAN_DATA_IN_QUEUE = 611,         /* get, int, number: the pedestrian is in a queue */
  PEDESTRIAN_DATA_LOCKED = 612,           /* get, int, number: the pedestrian is locked */
  PEDESTRIAN_DATA_POS_X = 615,            /* set/get, real: position x */
  PEDESTRIAN_DATA_POS_Y = 616,            /* set/get, real: position y */
  PEDESTRIAN_DATA_POS_Z = 617,            /* set/get, real: position z */
  PEDESTRIAN_DATA_ORIENT_X = 618,         /* get, real, number: orientation x */
  PEDESTRIAN_DATA_ORIENT_Y = 619,         /* get, real, number: orientation y */
  PEDESTRIAN_DATA_ORIENT_Z = 620,         /* get, real, number: orientation z */
  PEDESTRIAN_DATA_CUT_START_X = 701,      /* set, real: index1 crossing kind, index2 membrane: cut start x */
  PEDESTRIAN_DATA_CUT_START_Y = 702,      /* set, real: cut start y */
  PEDESTRIAN_DATA_CUT_START_Z = 703,      /* set, real: cut start z */
  PEDESTRIAN_DATA_CUT_END_X = 704,        /* set, real: cut end x */
  PEDESTRIAN_DATA_CUT_END_Y = 705,        /* set, real: cut end y */
  PEDESTRIAN_DATA_CUT_END_Z = 706,        /* set, real: cut end z */
  PEDESTRIAN_DATA_MEMBRANE_OPEN = 801,    /* set, int: crossing kind 0 or 2, membrane: open (1) or closed (0) */
  PEDESTRIAN_DATA_MEMBRANE_MIN_SPEED = 802, /* set, real: crossing kind 1, membrane: minimum speed, m/s */
  PEDESTRIAN_DATA_QUEUE_AREA = 901,       /* set, int 1: area is a queuing area */
  PEDESTRIAN_DATA_QUEUE_END_X = 902,      /* set, real, area: second point of the queue vector x */
  PEDESTRIAN_DATA_QUEUE_END_Y = 903,      /* set, real: y */
  PEDESTRIAN_DATA_QUEUE_END_Z = 904,      /* set, real: z (0.0) */
  PEDESTRIAN_DATA_QUEUE_START_X = 905,    /* set, real, area: first point of the queue vector x */
  PEDESTRIAN_DATA_QUEUE_START_Y = 906,    /* set, real: y */
  PEDESTRIAN_DATA_QUEUE_START_Z = 907,    /* set, real: z (0.0) */
  PEDESTRIAN_DATA_QUEUE_VALUE1 = 908,     /* set, real, area, index2 pedestrian type: queuing behaviour, first value */
  PEDESTRIAN_DATA_QUEUE_VALUE2 = 909      /* set, real, area, index2 pedestrian type: queuing behaviour, second value */
};

/* Crossing kinds of codes 701 to 802 (index1). */
enum PedestrianModelCrossingKind {
  PEDESTRIAN_CROSSING_SIGNAL_HEAD = 0,
  PEDESTRIAN_CROSSING_CONFLICT_AREA = 1,
  PEDESTRIAN_CROSSING_PRIORITY_RULE = 2
};

/* Required exports. */
typedef int32_t (*PedestrianModelSetValueFn)(int32_t code, int32_t zero, int32_t index1, int32_t index2,
                                             int32_t intValue, double realValue, const char* textValue);
typedef int32_t (*PedestrianModelGetValueFn)(int32_t code, int32_t zero, int32_t index1, int32_t index2,
                                             int32_t* intValue, double* realValue, const char** textValue);
typedef int32_t (*PedestrianModelExecuteCommandFn)(int32_t command, int32_t argument);
typedef int32_t (*PedestrianModelGetQueuedPedestriansFn)(int32_t queuingArea, const int32_t** pedestrians,
                                                         int32_t* count);
typedef int32_t (*PedestrianModelGetNewlyQueuedPedestriansFn)(int32_t queuingArea, const int32_t** pedestrians,
                                                              uint32_t* count);
typedef int32_t (*PedestrianModelGetNoMoreQueuedPedestriansFn)(int32_t queuingArea, const int32_t** pedestrians,
                                                               uint32_t* count);
typedef int32_t (*PedestrianModelGetNewlyFirstInTheQueueFn)(int32_t queuingArea, int32_t* pedestrian);
typedef int32_t (*PedestrianModelDoErasePedestrianFn)(int32_t pedestrian, int32_t flag); /* bool */
typedef int32_t (*PedestrianModelGetDistanceAndDirectionFn)(int32_t pedestrian, float* distance, double* directionX,
                                                            double* directionY);
typedef int32_t (*PedestrianModelMovePedestrianByOffsetFn)(int32_t pedestrian, double dx, double dy);
typedef void (*PedestrianModelAddWallsFn)(const PedestrianModelPointSequence* walls);
/* behaviour number, tau (real), reaction to N nearest (int), then seven reals in
 * the walking behaviour's order (A_soc_iso, B_soc_iso, lambda, A_soc_mean,
 * B_soc_mean, VD, noise), side preference (+1 right, -1 left, 0 none). */
typedef int32_t (*PedestrianModelAddWalkingBehaviorFn)(int32_t behavior, double tau, int32_t reactToN, double p1,
                                                       double p2, double p3, double p4, double p5, double p6,
                                                       double p7, int32_t sidePreference);
typedef int32_t (*PedestrianModelSendRouteParametersFn)(int32_t currentTarget, int32_t nextTarget, double route1,
                                                        double route2, int32_t flag, double waitingTime, double r3,
                                                        double r4, double r5, double r6);
typedef int32_t (*PedestrianModelAddAreaFn)(int32_t area, const PedestrianModelRealSequence* x,
                                            const PedestrianModelRealSequence* y, double real, int32_t integer);
typedef int32_t (*PedestrianModelAddQueuingAreaFn)(int32_t area, const PedestrianModelRealSequence* x,
                                                   const PedestrianModelRealSequence* y, double real, int32_t integer,
                                                   const PedestrianModelPoint* queueStart,
                                                   const PedestrianModelPoint* queueDirection,
                                                   const PedestrianModelTypeTable* firstValues,
                                                   const PedestrianModelTypeTable* secondValues);
typedef int32_t (*PedestrianModelGetIsPedestrianInQueueFn)(int32_t queuingArea, int32_t pedestrian); /* bool */

/* Optional exports. */

/* What the simulator reads of a pedestrian after every advance, in one
 * record: the answers of FETCH and of the values named beside each field. */
typedef struct PedestrianModelPedestrianState {
  double x, y, z;                   /* position, 615 to 617 */
  double orientX, orientY, orientZ; /* orientation, 618 to 620 */
  int32_t leaves;                   /* 601 */
  int32_t inQueue;                  /* 611 */
  int32_t locked;                   /* 612 */
  int32_t color;                    /* 407 */
  int32_t known;                    /* 1: the instance knows the pedestrian (FETCH would succeed); 0: it does
                                       not, and every other field is 0 */
  int32_t reserved;                 /* 0 */
} PedestrianModelPedestrianState;

/* PedestrianModelGetPedestrianStates: fills states[k] for the pedestrian
 * numbered numbers[k], for k from 0 to count - 1, and answers non-zero; 0
 * (nothing filled) when numbers or states is null while count is not 0.
 * It changes nothing in the instance, and unlike every other function it may
 * be called from several threads at once for the same instance, as long as
 * no other function of the instance is called meanwhile: the simulator
 * reads the pedestrians of one instance in parts on all its threads between
 * two advances. Without it the simulator reads each pedestrian with SELECT,
 * FETCH and a value per call. */
typedef int32_t (*PedestrianModelGetPedestrianStatesFn)(const int32_t* numbers, uint32_t count,
                                                        PedestrianModelPedestrianState* states);

typedef int32_t (*PedestrianModelGetDynamicPotentialFn)(double a, double b, int32_t c, int32_t d, double e, double f,
                                                        int32_t g, int32_t h);
/* PedestrianModelGetPotentialGrid (optional): one cell of a grid the model
 * shows for diagnostics over its walkable ground. gridType names the grid as
 * the simulator's diagnostics menu does: 1 walls, 2 potential (the walking
 * distance, m, to the nearest area pedestrians walk to), 3 potential with
 * large steps, 4 the potential's cell cost, 5 the potential's gradient (the
 * direction of steepest descent, radians from the x axis), 6 close to an
 * obstacle, 7 dynamic potential, 8 its cell cost, 9 its gradient. cell counts
 * the cells row by row from the lower left corner. Fills x0 and y0 (m, the
 * grid's lower left corner), cellSize (m), value (the cell's), columns, rows
 * and hasValue (1 when the cell has a value: walkable and reached; else 0),
 * and 0 in the three reserved integers; answers 1. Answers 0 with every out 0
 * for a grid the model does not give and a cell beyond the grid. Only reads:
 * called between two advances. */
typedef int32_t (*PedestrianModelGetPotentialGridFn)(int32_t gridType, int32_t cell, double* x0, double* y0,
                                                     double* cellSize, double* value, int32_t* columns,
                                                     int32_t* rows, int32_t* hasValue, int32_t* reserved1,
                                                     int32_t* reserved2, int32_t* reserved3);

#ifdef __cplusplus
}
#endif
