// SPDX-License-Identifier: GPL-3.0-or-later
// Shared option helpers: option lines -> FFmpeg option sets, and the subset of an option set that
// applies to one codec or to every stream of an input. Used by the converter, the probe and the preview.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodec;
struct AVDictionary;
struct AVFormatContext;

// Owns an option dictionary (freed on destruction).
class TAVDict {
public:
    TAVDict() = default;
    explicit TAVDict(AVDictionary* d) : d_(d) {}
    ~TAVDict();
    TAVDict(TAVDict&& o) noexcept : d_(o.d_) { o.d_ = nullptr; }
    TAVDict& operator=(TAVDict&& o) noexcept;
    TAVDict(const TAVDict&) = delete;
    TAVDict& operator=(const TAVDict&) = delete;
    AVDictionary* get() const { return d_; }
    AVDictionary** ptr() { return &d_; }
    AVDictionary* release()
    {
        auto* d = d_;
        d_ = nullptr;
        return d;
    }
    void reset(AVDictionary* d = nullptr);
    // Value of a key or empty; Has() tells whether it is present at all.
    std::string Get(const std::string& key) const;
    bool Has(const std::string& key) const;
    int Count() const;

private:
    AVDictionary* d_ = nullptr;
};

// One option dictionary per stream of an input (the array passed to avformat_find_stream_info).
class TAVStreamOptions {
public:
    TAVStreamOptions() = default;
    ~TAVStreamOptions();
    TAVStreamOptions(TAVStreamOptions&& o) noexcept : opts_(std::move(o.opts_)) { o.opts_.clear(); }
    TAVStreamOptions(const TAVStreamOptions&) = delete;
    TAVStreamOptions& operator=(const TAVStreamOptions&) = delete;
    // Null when there are no streams.
    AVDictionary** data() { return opts_.empty() ? nullptr : opts_.data(); }
    size_t size() const { return opts_.size(); }
    AVDictionary* operator[](size_t i) const { return opts_[i]; }
    std::vector<AVDictionary*>& items() { return opts_; }

private:
    std::vector<AVDictionary*> opts_;
};

// For each "name=value" line (split at the first '='), the name is looked up as an option of the
// generic codec class and of the generic format class (with child classes; options without flags do
// not count); found names go into codecOpts and/or formatOpts. A flags-type option whose value starts
// with '+' or '-' is appended to an existing value. Unknown names are ignored.
void ParseOptionLines(const std::vector<std::string>& lines, AVDictionary** codecOpts, AVDictionary** formatOpts);

// The subset of opts that applies to one codec as encoder (encoder = true) or decoder: codec, or when
// it is null the first one FFmpeg finds for the identifier (several encoders may code one format, each
// with options of its own: the one that will be opened must be given). With no codec, returns null (no
// options). Entries named by a generic codec option or an option of the codec's private class are
// copied; a name starting with the media letter ('v','a','s') whose rest is a generic codec option is
// copied without the letter (and wins over the bare name). The caller owns the result.
AVDictionary* FilterCodecOptions(AVDictionary* opts, AVCodecID codecId, bool encoder, const AVCodec* codec = nullptr);

// One FilterCodecOptions(opts, stream codec, decoder) per stream of an opened input; none for an input
// without streams. Throws "Could not alloc memory for stream options." if the array cannot be made.
TAVStreamOptions StreamInfoOptions(AVFormatContext* ic, AVDictionary* opts);
