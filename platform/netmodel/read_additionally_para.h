#pragma once
// The options of reading a network file into the current one ("read
// additionally"), kept per process so that the options dialog opens on the
// last choice.

struct CReadAdditionallyPara {
  // Whether an object of the file whose number holds an object with the
  // same attributes is taken for that object (true), or counted as a
  // collision like any other taken number (false).
  bool sameObjectsAreShared = true;
};

// The options the network's read-additionally uses.
CReadAdditionallyPara& GetReadAdditionallyParaNetwork();

// The options the layout's read-additionally (named list layouts) uses.
CReadAdditionallyPara& GetReadAdditionallyParaLayout();
