#pragma once
/*
 * The C interface between the simulator and an external emission-model
 * library.
 *
 * A vehicle type may have its emissions computed by such a library instead
 * of the engine maps of its emission layer. The library is a shared object
 * exporting three plain C functions under these exact names; each returns a
 * nonzero value on success and 0 on failure.
 *
 * The simulator passes indices 0 and 0 and a null text with every call;
 * integer codes carry their value in the 32-bit integer (the double is 0),
 * real codes in the double (the integer is 0). Of GetValue it reads only the
 * double.
 *
 * Calls, in the order they happen:
 *   run start:        SetValue 101, SetValue 102, ExecuteCommand 0
 *   vehicle created:  SetValue 201, SetValue 202, ExecuteCommand 1
 *   every step, per vehicle of such a type:
 *                     SetValue 101, 102, 201, 202, 203, 204, 205, 301,
 *                     ExecuteCommand 3, GetValue 801 ... 812
 *   vehicle released: SetValue 201, SetValue 202, ExecuteCommand 2
 * The calls come from one thread at a time, and the values set between one
 * vehicle's first SetValue and its last GetValue belong to that vehicle.
 *
 * Usable from C and C++.
 */

#include <stdint.h>

#if defined(__GNUC__)
#define ZOLVAN_EMISSION_MODEL_EXPORT __attribute__((visibility("default")))
#else
#define ZOLVAN_EMISSION_MODEL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The commands of EmissionModelExecuteCommand. */
enum EmissionModelCommand {
  EMISSION_COMMAND_INIT = 0,           /* a run starts */
  EMISSION_COMMAND_CREATE_VEHICLE = 1, /* the vehicle of 201 and 202 entered the network */
  EMISSION_COMMAND_KILL_VEHICLE = 2,   /* the vehicle of 201 and 202 leaves the simulation */
  EMISSION_COMMAND_CALCULATE = 3       /* compute the vehicle whose values were just set */
};

/* The value codes. The comment gives the kind: int or double. */
enum EmissionModelDataCode {
  EMISSION_DATA_TIMESTEP = 101,        /* double: length of the time step, s */
  EMISSION_DATA_TIME = 102,            /* double: simulation time, s */
  EMISSION_DATA_VEH_ID = 201,          /* int: vehicle number */
  EMISSION_DATA_VEH_TYPE = 202,        /* int: vehicle type number */
  EMISSION_DATA_VEH_VELOCITY = 203,    /* double: m/s */
  EMISSION_DATA_VEH_ACCELERATION = 204,/* double: m/s2 */
  EMISSION_DATA_VEH_WEIGHT = 205,      /* double: kg; 0 when the type draws no weight */
  EMISSION_DATA_SLOPE = 301,           /* double: arc tangent of the gradient (rise over run), rad */
  /* Results, g/s of the current step: */
  EMISSION_DATA_BENZENE = 801,
  EMISSION_DATA_CO = 802,
  EMISSION_DATA_CO2 = 803,
  EMISSION_DATA_HC = 804,
  EMISSION_DATA_FUEL = 805,
  EMISSION_DATA_NMOG = 806,
  EMISSION_DATA_NMHC = 807,
  EMISSION_DATA_NOX = 808,
  EMISSION_DATA_PARTICULATES = 809,
  EMISSION_DATA_SOOT = 810,
  EMISSION_DATA_SO2 = 811,
  EMISSION_DATA_EVAPORATION = 812
};

/* The three entry points a library exports. */
ZOLVAN_EMISSION_MODEL_EXPORT int32_t EmissionModelSetValue(int32_t type, int32_t index1, int32_t index2,
                                                           int32_t longValue, double doubleValue,
                                                           const char* stringValue);
ZOLVAN_EMISSION_MODEL_EXPORT int32_t EmissionModelGetValue(int32_t type, int32_t index1, int32_t index2,
                                                           int32_t* longValue, double* doubleValue,
                                                           const char** stringValue);
ZOLVAN_EMISSION_MODEL_EXPORT int32_t EmissionModelExecuteCommand(int32_t number);

/* Their types, as the simulator binds them after loading. */
typedef int32_t (*EmissionModelSetValueFunction)(int32_t, int32_t, int32_t, int32_t, double, const char*);
typedef int32_t (*EmissionModelGetValueFunction)(int32_t, int32_t, int32_t, int32_t*, double*, const char**);
typedef int32_t (*EmissionModelExecuteCommandFunction)(int32_t);

#ifdef __cplusplus
}
#endif
