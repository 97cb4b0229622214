// Standard input, output and error, made safe before any file is opened.
//
// A program started with one of descriptors 0, 1 and 2 closed (a careless
// cron line, a daemon wrapper) would get that number for the first file it
// opens, and its console text would be written into that file. Each program
// therefore opens every closed one of the three on /dev/null before it does
// anything else.
#ifndef PLATFORM_STANDARD_DESCRIPTORS_H_
#define PLATFORM_STANDARD_DESCRIPTORS_H_

namespace dos {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null. Returns
// false when one of them stays closed (no /dev/null could be opened); the
// program must then open no file.
bool OpenClosedStandardDescriptors();

}  // namespace dos

#endif  // PLATFORM_STANDARD_DESCRIPTORS_H_
