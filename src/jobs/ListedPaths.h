// SPDX-License-Identifier: GPL-3.0-or-later
// The files the listed jobs read and write, worked out once per job and looked up by where they lead, so
// that naming a job's output costs the same with ten jobs listed as with ten thousand.
//
// A job's inputs are its source (the drive of an audio-CD job), the disc or image of a DVD job and its
// subtitle file; its output is the file it writes. Each is kept with its place (TPathPlace): taken when
// the path is first seen and again only when the job's path changes (Update compares the texts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct TOneFile;

// Where a path leads: the path made absolute with ".", ".." and the links of its existing folders (and of
// the file itself, when it exists) resolved; and for a file that exists, its device and inode.
struct TPathPlace {
    std::string Resolved;  // empty for an empty path
    bool Exists = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
};

TPathPlace PlaceOf(const std::string& path);
// Whether two places are the same file: the same device and inode when both existed, else the same
// resolved path. An empty path is no file.
bool SamePlace(const TPathPlace& a, const TPathPlace& b);

class TListedPaths {
public:
    // Takes the job's paths as they are now (order: its place in the list, smaller first); paths whose
    // text did not change since the last call keep their place.
    void Update(const TOneFile& job, uint64_t order);
    void Remove(const TOneFile& job);
    void Clear();

    // Whether a listed job has exactly this source text (FileName).
    bool Listed(const std::string& fileName) const;
    // The input of the first listed job (by order; within a job: source, disc, subtitles) that is the
    // file at place; empty when none is.
    std::string InputAt(const TPathPlace& place) const;
    // Whether a listed job other than except writes the file at place.
    bool WrittenByOther(const TPathPlace& place, const TOneFile* except) const;

private:
    struct TPath {
        std::string Text;
        TPathPlace Place;
    };
    struct TJobPaths {
        uint64_t Order = 0;
        std::string FileName;
        std::vector<TPath> Inputs;
        TPath Output;
    };
    struct TRef {
        const TOneFile* Job;
        int Input;  // the input's index within the job; -1 for the output
    };
    struct TFileId {
        uint64_t Device, Inode;
        bool operator==(const TFileId&) const = default;
    };
    struct TFileIdHash {
        size_t operator()(const TFileId& id) const { return std::hash<uint64_t>()(id.Inode * 31 + id.Device); }
    };
    // The places of one kind (inputs or outputs); keys point into the TJobPaths of FJobs.
    struct TPlaceIndex {
        std::unordered_multimap<std::string_view, TRef> ByPath;
        std::unordered_multimap<TFileId, TRef, TFileIdHash> ByFile;
        void Add(const TPath& path, TRef ref);
        void Drop(const TPath& path, const TOneFile* job);
        // Every entry at place.
        template <typename F>
        void ForEachAt(const TPathPlace& place, F&& f) const;
    };

    static std::vector<std::string> InputTexts(const TOneFile& job);
    void DropJob(const TOneFile* job, TJobPaths& paths);

    std::unordered_map<const TOneFile*, TJobPaths> FJobs;
    TPlaceIndex FInputs, FOutputs;
    std::unordered_multiset<std::string_view> FFileNames;
};
