/* Resume records (records.cpp) and the listing of a corpus (names.cpp),
   internal to the engine. */
#ifndef LAGKIT_RECORDS_H
#define LAGKIT_RECORDS_H

#include "engine_util.h"

#include <string>
#include <unordered_map>
#include <vector>

/* ---- records */

struct eng_record_out {
    std::string name; /* relative to outdir */
    eng_file_id id;
    uint64_t digest;
};

/* What an output was made from: the recording (its identity and the digest
   of its bytes), the options key (eng_options_key), and each file written
   with its identity and digest. */
struct eng_record {
    std::string output; /* relative to outdir: the record's key */
    std::string input;
    eng_file_id in_id;
    uint64_t in_digest;
    std::string key;
    double seconds;
    std::vector<eng_record_out> outs;
};

typedef std::unordered_map<std::string, eng_record> eng_record_map;

std::string eng_record_line(const eng_record& r);
bool eng_record_parse(const std::string& line, eng_record* r);

/* Every current record of outdir (the journal compacted when most of it is
   superseded); false when outdir/.lagkit cannot be made or written. */
bool eng_records_load(const std::string& outdir, eng_record_map* map, std::string* reason);
bool eng_records_append(const std::string& outdir, const eng_record& r, std::string* reason);
/* Whether the record still describes the recording and the files on disk,
   for this key. refresh: current, but found by digest (the identities
   should be recorded afresh). */
bool eng_record_current(const eng_record& r, const std::string& outdir, const std::string& input,
                       const std::string& key, bool* refresh);
void eng_record_restat(eng_record* r, const std::string& outdir, const std::string& input);

/* ---- listing and naming */

/* One recording of a run. */
struct eng_item {
    std::string input;  /* absolute, by name */
    std::string output; /* absolute base output name; "" when none */
    std::string rel;    /* output relative to outdir */
    std::string reason; /* set: fails before any work */
    bool missing;       /* named but not there */
    int64_t bytes;
    int64_t nch;        /* from the header; 0 unknown */
    std::vector<std::string> outs; /* the files it writes */
};

/* The recordings of a run in list order: inputs as given, then the list
   file's lines; folders searched. root resolved (absolute). false with
   err set for a run-level fault (an unreadable list, a root that does not
   hold an input, nothing to track). */
bool eng_list_recordings(const lk_run_options* opt, std::vector<eng_item>* items, std::string* root, lk_error* err);

/* The paths of a list file, one a line (a byte-order mark, CRLF and empty
   lines dropped); flag names the list in messages. */
bool eng_read_list(const char* file, const char* flag, std::vector<std::string>* out, lk_error* err);

/* Whether a file name has one of the recordings' extensions. */
bool eng_is_recording_name(const std::string& name);

/* Every output's name, the channel suffixes from the headers (probed
   here, on up to `threads` threads, for the items in `mine` or, where
   names depend on channels, every item), checked against each other, the
   inputs, the summary and the run's folders. false with err set ("collision")
   naming both inputs at the first clash. */
bool eng_name_outputs(std::vector<eng_item>* items, const std::vector<char>& mine, const std::string& root,
                     const std::string& outdir, const std::string& summary, lk_format format, int32_t threads,
                     lk_error* err);

/* How many times lk_run_interrupt was called (or a signal came) in this
   process: a run that sees the count move since its start stops. */
int eng_interrupt_count(void);

/* An option of the engine ("list", "root", "summary", "shard", "jobs",
   "outdir") as the face spells it in messages ("--list", "'List'"). */
const char* eng_flag_name(const char* name, lk_face face);

#endif
