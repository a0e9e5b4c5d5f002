#pragma once
// Small pieces of GD5 knowledge shared by the GD5 reader and writer and the
// Open Doctrines reader: reading a map directory's JSON files with tolerance
// for damage, finding GD5's tech tree, and GD5's terrain and fort vocabulary.
#include <cstdint>
#include <cstddef>
#include <string>

#include "core/json.h"
#include "core/report.h"
#include "core/world.h"

namespace zelvarin {

// Reads a file of a map directory. False in silence when nothing is there;
// false with the warning "gd5.unreadable" naming the file and why when it
// exists but is no regular file to read: a symbolic link (never followed, so
// a map cannot pull a file from elsewhere into what is read from it), a
// directory, a FIFO, a device, or a file that cannot be opened.
bool readGd5File(const std::string& path, Bytes& out, Report& report);
// The same for `relative` below the map directory the caller has opened as
// `directoryFd` (`directory` is its path, for the messages): every piece on
// the way is taken from the descriptor without following a link, and a link
// on the way is named in the warning as a linked file is ("map/data was not
// read: it is a symbolic link").
bool readGd5FileAt(int directoryFd, const std::string& directory, const std::string& relative, Bytes& out,
                   Report& report);

// The parsed file; null when it is missing or empty (silently), not JSON
// (with the warning "gd5.badjson") or unreadable (as readGd5File says).
// `wrapperDepth` as for parseJson: the levels a file adds around values
// another file of the map holds within the nesting limit.
Json readJsonFile(const std::string& path, Report& report, std::size_t wrapperDepth = 0);
Json readJsonFileAt(int directoryFd, const std::string& directory, const std::string& relative, Report& report,
                    std::size_t wrapperDepth = 0);
// The parse of readJsonFile, for bytes already read from `path`.
Json parseGd5JsonBytes(const std::string& path, const Bytes& bytes, Report& report, std::size_t wrapperDepth = 0);

// data/json/research_template.json at the directory or one of its four
// nearest ancestors, nearest first; "" when there is none. The folders
// searched are the caller's path and its parents; below each, "data/json/"
// is looked at piece by piece without following a link, and a link on the
// way counts as something found there (the read then names it), so that the
// search never passes over it to a folder further up in silence.
// A candidate counts only when the folder it is found below and every piece
// from there down to it belong to this process's user or to root: one that
// another user's folder or file leads to (a tree planted in a shared folder
// such as the temporary directory) is passed over, and the search goes on
// upward; `passedOver`, when given, gets the warning "gd5.research" naming
// it. `directoryFd`, when given, is the directory already open.
std::string findResearchTemplate(const std::string& directory, int directoryFd = -1, Report* passedOver = nullptr);

// Finds the tech tree as findResearchTemplate does and reads it from below
// the folder it was found in, never through a link: `path` is "" when none
// was found; a tree found and not readable (a symbolic link on the way, a
// directory) gives the warning of readGd5FileAt and false. The candidates
// passed over are named in `passedOver`, or in `report` when it is null.
bool readResearchTemplateBytes(const std::string& directory, std::string& path, Bytes& out, Report& report,
                               int directoryFd = -1, Report* passedOver = nullptr);

// The tech tree object found by findResearchTemplate, or an empty object.
// A damaged tree is reported nowhere; one that cannot be read at all (a
// symbolic link, a directory) gives the warning of readGd5File, and a
// candidate passed over the warning of findResearchTemplate.
Json readResearchTemplate(const std::string& directory, Report& report, int directoryFd = -1);

// The level of a "Fort Lvl N" building (1..20), else 0.
std::int32_t parseFortLevel(const std::string& building);

}  // namespace zelvarin
