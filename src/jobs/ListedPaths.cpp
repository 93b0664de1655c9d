// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ListedPaths.h"

#include "jobs/JobRecord.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

// Resolved is the path made absolute and lexically normal, then passed through weakly_canonical,
// or left as it is when that reports an error. stat follows links, so Device and Inode belong to
// the file a link leads to.
TPathPlace PlaceOf(const std::string& path)
{
    TPathPlace place;
    if (path.empty())
        return place;
    std::error_code e;
    fs::path full = fs::absolute(path, e).lexically_normal();
    fs::path canonical = fs::weakly_canonical(full, e);
    place.Resolved = (e ? full : canonical).string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        place.Exists = true;
        place.Device = static_cast<uint64_t>(st.st_dev);
        place.Inode = static_cast<uint64_t>(st.st_ino);
    }
    return place;
}

bool SamePlace(const TPathPlace& a, const TPathPlace& b)
{
    if (a.Resolved.empty() || b.Resolved.empty())
        return false;
    // Ids decide only when both files existed. In every other case the resolved texts are
    // compared, so an output not written yet still matches its own path.
    if (a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode)
        return true;
    return a.Resolved == b.Resolved;
}

// Keys are views of path.Place.Resolved, so path must be the copy kept in FJobs, whose nodes keep
// their address as the map grows. A file that did not exist is kept by path only.
void TListedPaths::TPlaceIndex::Add(const TPath& path, TRef ref)
{
    if (path.Place.Resolved.empty())
        return;
    ByPath.emplace(path.Place.Resolved, ref);
    if (path.Place.Exists)
        ByFile.emplace(TFileId{path.Place.Device, path.Place.Inode}, ref);
}

// Several jobs can share a key, so only the entries of job are erased. erase yields the next
// iterator, which keeps the walk inside the range.
void TListedPaths::TPlaceIndex::Drop(const TPath& path, const TOneFile* job)
{
    auto dropFrom = [job](auto& map, const auto& key) {
        auto [first, last] = map.equal_range(key);
        for (auto it = first; it != last;)
            it = it->second.Job == job ? map.erase(it) : std::next(it);
    };
    if (path.Place.Resolved.empty())
        return;
    dropFrom(ByPath, std::string_view(path.Place.Resolved));
    if (path.Place.Exists)
        dropFrom(ByFile, TFileId{path.Place.Device, path.Place.Inode});
}

// A ref found both by path and by device and inode reaches f twice. InputAt takes a minimum and
// WrittenByOther an OR, so neither is affected by the repeat.
template <typename F>
void TListedPaths::TPlaceIndex::ForEachAt(const TPathPlace& place, F&& f) const
{
    if (place.Resolved.empty())
        return;
    auto [first, last] = ByPath.equal_range(std::string_view(place.Resolved));
    for (auto it = first; it != last; ++it)
        f(it->second);
    // The same file reached by another path (a hard link, a bind mount): both existed when they were seen.
    if (place.Exists) {
        auto [from, to] = ByFile.equal_range(TFileId{place.Device, place.Inode});
        for (auto it = from; it != to; ++it)
            f(it->second);
    }
}

// Positions in this vector are the TRef.Input numbers, so this order is also the tie-break order
// of InputAt.
std::vector<std::string> TListedPaths::InputTexts(const TOneFile& job)
{
    std::vector<std::string> inputs = {job.IsAudioCD ? job.CDDrive : job.FileName};
    if (job.IsDVD)
        inputs.push_back(job.Source.DVDPath);
    if (!job.SubtitleFile.empty())
        inputs.push_back(job.SubtitleFile);
    return inputs;
}

// Must run while paths still holds the strings the keys view. FFileNames can hold equal names of
// several jobs; only the view of this job's own buffer is erased, so the other views stay valid.
void TListedPaths::DropJob(const TOneFile* job, TJobPaths& paths)
{
    for (const TPath& input : paths.Inputs)
        FInputs.Drop(input, job);
    FOutputs.Drop(paths.Output, job);
    auto [first, last] = FFileNames.equal_range(std::string_view(paths.FileName));
    for (auto it = first; it != last; ++it)
        if (it->data() == paths.FileName.data()) {
            FFileNames.erase(it);
            break;
        }
}

void TListedPaths::Update(const TOneFile& job, uint64_t order)
{
    // On the first call for job, added is true and there is nothing to drop.
    auto [found, added] = FJobs.try_emplace(&job);
    TJobPaths& paths = found->second;
    const std::vector<std::string> inputs = InputTexts(job);
    const bool sameInputs = !added && paths.Inputs.size() == inputs.size() &&
                            std::equal(inputs.begin(), inputs.end(), paths.Inputs.begin(),
                                       [](const std::string& a, const TPath& b) { return a == b.Text; });
    const bool same = sameInputs && paths.FileName == job.FileName && paths.Output.Text == job.Opcje.OutputFile &&
                      paths.Order == order;
    if (same)
        return;
    if (!added)
        DropJob(&job, paths);

    // Places already worked out are kept: a path is looked at again only when its text changed.
    auto placeFor = [&paths](const std::string& text) {
        for (const TPath& known : paths.Inputs)
            if (known.Text == text)
                return known.Place;
        // An old output place also serves a new input text equal to it. An empty text goes on to
        // PlaceOf, which gives the empty place.
        if (paths.Output.Text == text && !text.empty())
            return paths.Output.Place;
        return PlaceOf(text);
    };
    // Built before paths is assigned, because placeFor reads the old values.
    std::vector<TPath> newInputs;
    newInputs.reserve(inputs.size());
    for (const std::string& text : inputs)
        newInputs.push_back({text, placeFor(text)});
    TPath newOutput{job.Opcje.OutputFile, placeFor(job.Opcje.OutputFile)};
    paths.Inputs = std::move(newInputs);
    paths.Output = std::move(newOutput);
    paths.FileName = job.FileName;
    paths.Order = order;

    // Added only once the strings sit in paths, since the keys view them; i becomes the ref's
    // Input.
    for (size_t i = 0; i < paths.Inputs.size(); ++i)
        FInputs.Add(paths.Inputs[i], {&job, static_cast<int>(i)});
    FOutputs.Add(paths.Output, {&job, -1});
    FFileNames.insert(std::string_view(paths.FileName));
}

void TListedPaths::Remove(const TOneFile& job)
{
    auto it = FJobs.find(&job);
    if (it == FJobs.end())
        return;
    DropJob(&job, it->second);
    FJobs.erase(it);
}

void TListedPaths::Clear()
{
    // Swapped with empty ones: the buckets of a long list are given back too.
    FJobs = {};
    FInputs = {};
    FOutputs = {};
    FFileNames = {};
}

bool TListedPaths::Listed(const std::string& fileName) const
{
    // An exact, case-sensitive text match; several jobs may list the same name.
    return FFileNames.count(std::string_view(fileName)) > 0;
}

std::string TListedPaths::InputAt(const TPathPlace& place) const
{
    const TPath* first = nullptr;
    uint64_t firstOrder = std::numeric_limits<uint64_t>::max();
    int firstInput = 0;
    // The earliest job by order wins, and within it the lowest input index. !first lets the first
    // candidate in even at the maximum order. Example: refs (order 4, input 2) and (order 4, input
    // 0) give input 0.
    FInputs.ForEachAt(place, [&](const TRef& ref) {
        const TJobPaths& paths = FJobs.at(ref.Job);
        const TPath& input = paths.Inputs[static_cast<size_t>(ref.Input)];
        if (!SamePlace(input.Place, place))
            return;
        if (!first || paths.Order < firstOrder || (paths.Order == firstOrder && ref.Input < firstInput)) {
            first = &input;
            firstOrder = paths.Order;
            firstInput = ref.Input;
        }
    });
    return first ? first->Text : std::string();
}

bool TListedPaths::WrittenByOther(const TPathPlace& place, const TOneFile* except) const
{
    bool written = false;
    // A null except counts every writer. Every ref of the except job is skipped, however many
    // there are.
    FOutputs.ForEachAt(place, [&](const TRef& ref) { written = written || ref.Job != except; });
    return written;
}
