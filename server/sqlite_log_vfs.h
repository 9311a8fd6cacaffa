#pragma once
// A thin layer over SQLite's default file system for the write-ahead log: SQLite writes every log
// frame with two small writes (header, page), and on a commit of a few hundred pages those system
// calls cost more than the copying. This layer gathers the contiguous writes of one commit and
// hands them to the file in one call, before any other use of the file and before SQLite can
// publish the frames to readers (the commit frame, marked in its header, ends the run). The file
// on disk is byte for byte what SQLite alone writes; other programs open it as usual.
namespace velgrim::server {

// The name to pass to sqlite3_open_v2; registered on first use.
const char* CombinedLogVfs();

}  // namespace velgrim::server
