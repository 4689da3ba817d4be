#include "MessageTable.h"

namespace velorin {

std::array<std::string, kMessageCount> MessageTable = {
    "&Directory",                                                  // 0
    "Directory where the mp3 files are",                           // 1
    "&Browse...",                                                  // 2
    "&Hexadecimal",                                                // 3
    "If checked, all positions will be displayed in hexadecimal",  // 4
    "&Execute",                                                    // 5
    "Tests the files in the specified directory",                  // 6
    "&Save",                                                       // 7
    "Saves the test results in a file",                            // 8
    "&Files",                                                      // 9
    "Choose the file whose test results will appear in the box to the right, double-click to load in "
    "your mp3 player",                                                   // 10
    "File date",                                                         // 11
    "Calculated size",                                                   // 12
    "Size the file should have if it was correct",                       // 13
    "Real size",                                                         // 14
    "Size the file has (minus 128 bytes for the Id3v1 tag if present)",  // 15
    "Difference",                                                        // 16
    "Difference between the Calculated size and the Real size",          // 17
    "Id3v1 tag",                                                         // 18
    "There is an Id3v1 tag at the end of the file",                      // 19
    "Last frame",                                                        // 20
    "Error found when analyzing the last frame",                         // 21
    "Synchronization errors",                                            // 22
    "Synchronization errors list",                                       // 23
    "Choose the position of the synchronization error whose details will appear in the box to the "
    "right",                                               // 24
    "Last ok frame found",                                 // 25
    "Position where the last correct frame was found",     // 26
    "Next expected frame",                                 // 27
    "Position where the next correct frame was expected",  // 28
    "Next frame found",                                    // 29
    "Position where the next correct frame was found",     // 30
    "Difference",                                          // 31
    "Difference between the expected position and the found position. Usually, they sound like "
    "\"drop-outs\"",                                    // 32
    "About...",                                         // 33
    "Close",                                            // 34
    "Quit Velorin",                                     // 35
    "Ends with Id3v1 tag",                              // 36
    "Last frame truncated",                             // 37
    "Last frame invalid",                               // 38
    "Aborted",                                          // 39
    "Finished",                                         // 40
    "Sort",                                             // 41
    "Sort the file list by file name or by directory",  // 42
    "Name",                                             // 43
    "Directory",                                        // 44
    "About",                                            // 45
    "Brava tag",                                        // 46
    "Brava tag found",                                  // 47
    "Directory not found",                              // 48
    "Unit",                                             // 49
    "Decimal",                                          // 50
    "Time",                                             // 51
};

}  // namespace velorin
