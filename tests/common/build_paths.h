#pragma once
// Where this checkout's sources, test data and build lie. They are compiled
// into one generated file of each test and benchmark program rather than
// given on every file's command line: a command line that names the
// checkout's folder would keep the compiler cache from serving a clone in
// another folder (CI's) with what the working tree already compiled. Every
// file of those programs sees this header (it is force-included).

extern "C" const char* ZolvanSourceDir();
extern "C" const char* ZolvanBinaryDir();
extern "C" const char* ZolvanTestDataDir();

#define ZOLVAN_SOURCE_DIR (ZolvanSourceDir())
#define ZOLVAN_BINARY_DIR (ZolvanBinaryDir())
#define ZOLVAN_TEST_DATA_DIR (ZolvanTestDataDir())
