#pragma once
// Whole-file reading and writing for every unit that touches files.
//
// Reading tells "missing", "a folder", "not a regular file", "no
// permission" and a read error midway apart, and never hands back part of
// a file as if it were all of it. Writing goes to a temporary file beside
// the target, is flushed to disk, and replaces the target by a rename, so
// a failure at any point leaves the old file as it was and no temporary
// behind.
#include <string>
#include <string_view>

namespace holo {

using String = std::string;

// Reads the whole file into Text. On failure returns false, leaves Text
// unchanged and puts a readable reason in Reason ("Is a directory",
// "Permission denied", "not a regular file", ...).
bool TryReadWholeFile(const String& FileName, String& Text, String& Reason);

// Replaces the file's content with Data by way of a temporary file in the
// same folder and a rename; an existing file keeps its permissions (and its
// owner where the process may set it) and a symbolic link keeps pointing
// where it did. The folder must be writable. Returns false with a reason
// when anything fails; the target is then untouched.
bool TryWriteWholeFile(const String& FileName, std::string_view Data, String& Reason);

}  // namespace holo
