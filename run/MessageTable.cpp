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
    "\"drop-outs\"",                                                                              // 32
    "About...",                                                                                   // 33
    "Close",                                                                                      // 34
    "Quit Velorin",                                                                               // 35
    "Ends with Id3v1 tag",                                                                        // 36
    "Last frame truncated",                                                                       // 37
    "Last frame invalid",                                                                         // 38
    "Aborted",                                                                                    // 39
    "Finished",                                                                                   // 40
    "Sort",                                                                                       // 41
    "Sort the file list by file name or by directory",                                            // 42
    "Name",                                                                                       // 43
    "Directory",                                                                                  // 44
    "About",                                                                                      // 45
    "Brava tag",                                                                                  // 46
    "Brava tag found",                                                                            // 47
    "Directory not found",                                                                        // 48
    "Unit",                                                                                       // 49
    "Decimal",                                                                                    // 50
    "Time",                                                                                       // 51
    "{kind} tag at {pos} ({count} bytes) after the audio",                                        // 52
    "Second ID3v1 tag at {pos}",                                                                  // 53
    "APE tag footer at {pos} with an impossible size ({count} bytes)",                            // 54
    "Lyrics3v2 trailer at {pos} without its LYRICSBEGIN",                                         // 55
    "Last frame at {pos} cut: {part} of its {count} bytes are there",                             // 56
    "{count} bytes of unknown data after the last frame at {pos}",                                // 57
    "{count} zero bytes after the last frame at {pos}",                                           // 58
    "CRC mismatch in {part} of {count} protected frames (at {positions})",                        // 59
    "CRC correct in all {count} protected frames",                                                // 60
    "{kind} header says {stated} frames ({stated-time}); the stream has {count} ({count-time})",  // 61
    "{kind} header says {stated} bytes; the stream has {count}",                                  // 62
    "{kind} header's frame and byte counts agree with the stream",                                // 63
    "LAME tag CRC mismatch in the {kind} frame at {pos}",                                         // 64
    "LAME tag CRC correct in the {kind} frame at {pos}",                                          // 65
    "Audio data differs from the encoder's music CRC",                                            // 66
    "The audio is {count} bytes shorter than the LAME tag records",                               // 67
    "Audio changed by a gain tool (MP3GAIN_UNDO in the APE tag); music CRC not applicable",       // 68
    "Audio data matches the encoder's music CRC",                                                 // 69
    "Second ID3v2 tag at {pos} ({count} bytes)",                                                  // 70
    "ID3v2 tag at {pos} does not begin the file: {count} bytes of unknown data before it",        // 71
    "ID3v2 tag at the start that cannot be skipped ({reason}); first frame at {pos}",             // 72
    "{count} bytes of unknown data before the first frame at {pos}",                              // 73
    "{count} bytes of a RIFF header before the first frame at {pos}",                             // 74
    "{count} zero bytes before the first frame at {pos}",                                         // 75
    "version 2.{version}",                                                                        // 76
    "version or revision 0xFF",                                                                   // 77
    "a size byte of 0x80 or more",                                                                // 78
    "its size reaches past the end of the file",                                                  // 79
    "Findings",                                                                                   // 80
    "What else the check found in the selected file",                                             // 81
    "Save fi&ndings...",                                                                          // 82
    "Save the errors and warnings of all files as a tab-separated text file",                     // 83
    "&Verify audio checksums (slower)",                                                           // 84
    "Compare the audio with the music CRC its encoder stored in the LAME tag",                    // 85
    "Cannot be read: {error}",                                                                    // 86
    "{kind} tag at {pos} is unusually large: {count} bytes",                                      // 87
    "{count} more findings of the same kind",                                                     // 88
    "Side information out of range in {part} of {count} frames (at {places}): {kind}",            // 89
    "Frames with a short bit reservoir: {part}; the first asks for {stated} bytes (main_data_begin), "
    "{count} are there (at {places})",                                                           // 90
    "The first frame at {pos} uses {stated} bytes of bit reservoir from before the stream",      // 91
    "Frames whose granules need more bits than the frame has: {part} (at {places})",             // 92
    "Frames where the number of channels changes: {part} (at {places})",                         // 93
    "Huffman data past its end or an unknown code in {part} of {count} granules (at {places})",  // 94
    "Forbidden code in {part} of {count} frames (at {places}): {kind}",                          // 95
    "Audio data of {count} frames checked",                                                      // 96
    "Check the a&udio data (slower)",                                                            // 97
    "Read the audio data of every frame as a decoder would, without playing it: scale factors, "
    "Huffman codes and sample codes",                                                        // 98
    "No such file or directory: {path}",                                                     // 99
    "Permission denied: {path}",                                                             // 100
    "No application is associated with this file: {path}",                                   // 101
    "Unexpected error",                                                                      // 102
    "{status}: {files}, no problems",                                                        // 103
    "{status}: {files}, {count} with problems ({kinds})",                                    // 104
    "{count} file",                                                                          // 105
    "{count} files",                                                                         // 106
    "{count} error",                                                                         // 107
    "{count} errors",                                                                        // 108
    "{count} warning",                                                                       // 109
    "{count} warnings",                                                                      // 110
    "{errors}, {warnings}",                                                                  // 111
    "{files} done: {path}",                                                                  // 112
    "Only files with &problems",                                                             // 113
    "Show only the files in which the check found a problem; Save still writes every file",  // 114
    "Folder: {path}",                                                                        // 115
    "&Open",                                                                                 // 116
    "Open containing fo&lder",                                                               // 117
    "&Copy path",                                                                            // 118
    "Copy findin&gs",                                                                        // 119
    "Green: intact \u00B7 red base: last frame cut or invalid \u00B7 broken side: synchronization "
    "errors \u00B7 yellow or red !: warnings or errors",                                    // 120
    "The tags changed since {date}; the audio is the same",                                 // 121
    "The audio changed since {date} without the file being modified: damage on the disk?",  // 122
    "The audio changed since {date} and so did the file: re-encoded or cut by an editor, or damaged "
    "in a copy",                                                                       // 123
    "The audio changed since {date} by a gain tool (its undo record in the APE tag)",  // 124
    "Not checked since {date}",                                                        // 125
    "Remember chec&ksums",                                                             // 126
    "Keep each file's audio checksum in the catalogue, so that the next check tells whether the audio "
    "changed; tag edits do not count",  // 127
    "Changed files onl&y",              // 128
    "Test only the files that are new or changed since the catalogue last saw them; the others show "
    "their stored results",                  // 129
    "Catalogue of audio checksums: {path}",  // 130
};

}  // namespace velorin
