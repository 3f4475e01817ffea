#pragma once
/*
 * The C interfaces between the simulator and the signal-control libraries it
 * loads at run time: controller libraries, which compute the signal states of
 * one or more signal controllers, and signal GUI-data libraries, which read a
 * controller's supply files at run start and hand back its cycle time and the
 * transition times of its signal groups.
 *
 * A library is a shared object exporting the three plain C functions of its
 * kind under these exact names. Every value travels as a record: a type code,
 * the controller number, two indices (index2 is always 0) and three value
 * slots; only the slot of the record's kind is meaningful (32-bit integer,
 * double or narrow zero-terminated text), the others are passed as 0 or null.
 * Every function returns nonzero for success and 0 for failure.
 *
 * A text handed to a library is only valid during the call. A text read back
 * goes into the caller's buffer of kScTextCapacity bytes, zero-terminated.
 *
 * All calls come from one thread. Usable from C and C++.
 */

#include <stdint.h>

#if defined(__GNUC__)
#define ZOLVAN_SC_EXPORT __attribute__((visibility("default")))
#else
#define ZOLVAN_SC_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Size of a text buffer handed to a GetValue function, terminator included. */
#define ZOLVAN_SC_TEXT_CAPACITY 256

/* ---- Controller libraries */

/* Commands of ControllerExecuteCommand. */
#define ZOLVAN_SC_CMD_INIT 0          /* initialise the library for the controller */
#define ZOLVAN_SC_CMD_READ_SUPPLY 1   /* the supply files are set: read them */
#define ZOLVAN_SC_CMD_START 2         /* start the controller */
#define ZOLVAN_SC_CMD_STEP 3          /* compute one controller step */
#define ZOLVAN_SC_CMD_END 4           /* end the controller */
#define ZOLVAN_SC_CMD_START_STORED 6  /* start from a stored simulation state */

/* Record types the simulator sets (S) or gets (G); index1 in brackets. */
#define ZOLVAN_SC_SIM_SECOND 2        /* S double: simulation second */
#define ZOLVAN_SC_STORED_STATE 3      /* S text: file of the stored simulation state */
#define ZOLVAN_SC_TIME_OF_DAY 5       /* S text: time of day "hh:mm:ss.s" */
#define ZOLVAN_SC_DATE 6              /* S long: yyyymmdd, 0 without a date */
#define ZOLVAN_SC_SEPARATE_ERRORS 7   /* S long 1: several runs / driven by a client */
#define ZOLVAN_SC_RUN_INDEX 8         /* S long: index of the run in a multi-run */
#define ZOLVAN_SC_ERROR_STATUS 10     /* G long status (2 errors in file named by text, 3 ended) */
#define ZOLVAN_SC_PREMATURE_END 11    /* S long 1 when the run ends before its period */
#define ZOLVAN_SC_CHECKS_ENABLED 13   /* G long: 1 to check the signal states */
#define ZOLVAN_SC_ERROR_TEXT 14       /* G text: why the last command failed; empty when the library does not say */
#define ZOLVAN_SC_SUPPLY_FILE 101     /* S text [1, 2, 3]: full name of a supply file */
#define ZOLVAN_SC_CYCLE_TIME 102      /* S/G double: cycle time, s */
#define ZOLVAN_SC_CYCLE_SECOND 103    /* S double: cycle second, s */
#define ZOLVAN_SC_DDE_INSTANCE 104    /* S long: instance index of a controller program */
#define ZOLVAN_SC_SG_TRANSITION 201   /* G long [group]: 1 = the simulator inserts transitions */
#define ZOLVAN_SC_SG_MIN_GREEN 202    /* S double [group] */
#define ZOLVAN_SC_SG_MIN_RED 203      /* S double [group] */
#define ZOLVAN_SC_SG_AMBER 204        /* S double [group] */
#define ZOLVAN_SC_SG_RED_AMBER 205    /* S double [group] */
#define ZOLVAN_SC_SG_TIME_IN_STATE 206 /* S double [group] */
#define ZOLVAN_SC_SG_VALUE_207 207    /* G double [group]: further group values, 207 to 210 */
#define ZOLVAN_SC_RECORD_COUNT 301    /* G long: number of further records */
#define ZOLVAN_SC_RECORD_TYPE 302     /* G long [i]: type code of further record i */
#define ZOLVAN_SC_RECORD_NUMBER 303   /* G long [i] */
#define ZOLVAN_SC_RECORD_VALUE 304    /* G long [i] */
#define ZOLVAN_SC_FREQUENCY 1000      /* G long: controller steps per simulation second */
#define ZOLVAN_SC_CYCLE_TIME_LONG 1001 /* S long: whole seconds of the cycle time */
#define ZOLVAN_SC_CYCLE_TICKS 1002    /* S/G long: cycle second in controller steps */
#define ZOLVAN_SC_PROGRAM_NO 1011     /* S/G long: signal program number */
#define ZOLVAN_SC_COUPLING 1021       /* S/G long [port]: coupling value */
#define ZOLVAN_SC_OPTION 1031         /* S long: the controller's yes/no option */
#define ZOLVAN_SC_SG_STATE 2001       /* S long [group]: state code shown */
#define ZOLVAN_SC_SG_DESIRED 2002     /* G long [group]: state code wanted; 99 keeps it */
#define ZOLVAN_SC_SG_MIN_GREEN_LONG 2011 /* S long [group]: whole seconds */
#define ZOLVAN_SC_SG_MIN_RED_LONG 2012
#define ZOLVAN_SC_SG_RED_AMBER_LONG 2013
#define ZOLVAN_SC_SG_AMBER_LONG 2014
#define ZOLVAN_SC_SG_TIME_IN_STATE_LONG 2021
#define ZOLVAN_SC_DET_OCCUPIED 3001    /* S long [port]: 1 while occupied; sent for every detector of the
                                         controller in every step and before the supply files are read */
#define ZOLVAN_SC_DET_IMPULSE_MEMORY 3011 /* S/G long [port]: impulse memory; read > 0 clears it */
#define ZOLVAN_SC_SG_NAME 3104        /* S text [group]: group name, at start only */
#define ZOLVAN_SC_SIM_TICKS 9101      /* S long: simulation time in controller steps */

/* Signal-state codes of a normal signal group (records 2001, 2002). */
#define ZOLVAN_SC_CODE_OFF 0
#define ZOLVAN_SC_CODE_RED 2
#define ZOLVAN_SC_CODE_RED_AMBER 3
#define ZOLVAN_SC_CODE_GREEN 4
#define ZOLVAN_SC_CODE_AMBER 5
#define ZOLVAN_SC_CODE_KEEP 99

typedef int32_t (*ControllerSetValueFn)(int32_t type, int32_t scNo, int32_t index1, int32_t index2,
                                        int32_t longValue, double doubleValue, const char* stringValue);
typedef int32_t (*ControllerGetValueFn)(int32_t type, int32_t scNo, int32_t index1, int32_t index2,
                                        int32_t* longValue, double* doubleValue, char* stringValue);
typedef int32_t (*ControllerExecuteCommandFn)(int32_t command, int32_t scNo);

ZOLVAN_SC_EXPORT int32_t ControllerSetValue(int32_t type, int32_t scNo, int32_t index1, int32_t index2,
                                            int32_t longValue, double doubleValue, const char* stringValue);
ZOLVAN_SC_EXPORT int32_t ControllerGetValue(int32_t type, int32_t scNo, int32_t index1, int32_t index2,
                                            int32_t* longValue, double* doubleValue, char* stringValue);
ZOLVAN_SC_EXPORT int32_t ControllerExecuteCommand(int32_t command, int32_t scNo);

/* ---- Signal GUI-data libraries */

/* Commands of SignalGUIExecuteCommand. */
#define ZOLVAN_SG_CMD_INIT 0         /* initialise the library for the controller */
#define ZOLVAN_SG_CMD_READ_SUPPLY 1  /* read the supply files */
#define ZOLVAN_SG_CMD_CHECK_GROUPS 4 /* do the library's signal groups match the controller's? */

/* Record types. */
#define ZOLVAN_SG_INP_FILE 101       /* S text: network file name without extension */
#define ZOLVAN_SG_INP_PATH 102       /* S text: working folder */
#define ZOLVAN_SG_SIM_RUNNING 113    /* S long: 1 while a simulation is active */
#define ZOLVAN_SG_DATA_FILE 201      /* S text [1, 2]: supply file, as the controller names it */
#define ZOLVAN_SG_CYCLE_TIME 202     /* G double: cycle time, s */
#define ZOLVAN_SG_SG_NUMBER 301      /* S long [group]: group number */
#define ZOLVAN_SG_SG_NAME 302        /* S text [group]: group name */
#define ZOLVAN_SG_SG_AMBER 311       /* G double [group], s */
#define ZOLVAN_SG_SG_RED_AMBER 312   /* G double [group], s */
#define ZOLVAN_SG_SG_MIN_GREEN 313   /* G double [group], s */
#define ZOLVAN_SG_SG_MIN_RED 314     /* G double [group], s */
#define ZOLVAN_SG_ERROR_TEXT 401     /* G text: why the last command failed; empty when the library does not say */

typedef int32_t (*SignalGUISetValueFn)(int32_t type, int32_t scNo, int32_t index1, int32_t index2,
                                       int32_t longValue, double doubleValue, const char* stringValue);
typedef int32_t (*SignalGUIGetValueFn)(int32_t type, int32_t scNo, int32_t index1, int32_t index2,
                                       int32_t* longValue, double* doubleValue, char* stringValue);
typedef int32_t (*SignalGUIExecuteCommandFn)(int32_t command, int32_t scNo);

ZOLVAN_SC_EXPORT int32_t SignalGUISetValue(int32_t type, int32_t scNo, int32_t index1, int32_t index2,
                                           int32_t longValue, double doubleValue, const char* stringValue);
ZOLVAN_SC_EXPORT int32_t SignalGUIGetValue(int32_t type, int32_t scNo, int32_t index1, int32_t index2,
                                           int32_t* longValue, double* doubleValue, char* stringValue);
ZOLVAN_SC_EXPORT int32_t SignalGUIExecuteCommand(int32_t command, int32_t scNo);

#ifdef __cplusplus
}
#endif
