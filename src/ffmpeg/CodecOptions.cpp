// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/CodecOptions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

#include <new>
#include <stdexcept>

TAVDict::~TAVDict()
{
    av_dict_free(&d_);
}
TAVDict& TAVDict::operator=(TAVDict&& o) noexcept
{
    // Without the self-move guard, the dictionary would be freed and then adopted again as a
    // dangling pointer.
    if (this != &o) {
        // The currently held dictionary is freed before another one's is taken over, so nothing
        // leaks.
        av_dict_free(&d_);
        d_ = o.d_;
        o.d_ = nullptr;
    }
    return *this;
}
void TAVDict::reset(AVDictionary* d)
{
    av_dict_free(&d_);
    d_ = d;
}
std::string TAVDict::Get(const std::string& key) const
{
    const AVDictionaryEntry* e = av_dict_get(d_, key.c_str(), nullptr, 0);
    // Both a missing key and an entry without a value give an empty string; only Has() tells them
    // apart.
    return e && e->value ? e->value : "";
}
bool TAVDict::Has(const std::string& key) const
{
    return av_dict_get(d_, key.c_str(), nullptr, 0) != nullptr;
}
int TAVDict::Count() const
{
    return av_dict_count(d_);
}

TAVStreamOptions::~TAVStreamOptions()
{
    // Every per-stream dictionary is freed through a reference, so each slot is left null.
    for (auto*& d : opts_)
        av_dict_free(&d);
}

namespace {
// av_opt_find that ignores options without flags (as the command-line tool's opt_find).
const AVOption* OptFind(const AVClass** cls, const char* name, int flags, int searchFlags)
{
    const AVOption* o = av_opt_find(cls, name, nullptr, flags, searchFlags);
    if (o && !o->flags)
        return nullptr;
    return o;
}
}  // namespace

void ParseOptionLines(const std::vector<std::string>& lines, AVDictionary** codecOpts, AVDictionary** formatOpts)
{
    const AVClass* cc = avcodec_get_class();
    const AVClass* fc = avformat_get_class();
    for (const std::string& line : lines) {
        // The line is split at the first '=', so "x=a=b" gives name "x" and value "a=b"; lines
        // without '=' are skipped.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        // An empty name is skipped, which also keeps name[0] below valid; an empty value reads
        // value[0] as the terminating '\0'.
        if (name.empty())
            continue;
        // Child classes (codec private classes and the like) are searched too, on the class itself
        // rather than an allocated object.
        const int searchFlags = AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ;
        auto dictFlags = [&](const AVOption* o) {
            // For a flags-type option, a value such as "+global_header" is appended to any earlier
            // value of the same name, so several lines combine; other values replace.
            return (o->type == AV_OPT_TYPE_FLAGS && (value[0] == '-' || value[0] == '+')) ? AV_DICT_APPEND : 0;
        };
        const AVOption* o = OptFind(&cc, name.c_str(), 0, searchFlags);
        // A media-prefixed name such as "ab" that is no generic option is retried as "b" without
        // child classes; it is stored under the prefixed name so FilterCodecOptions can strip the
        // letter later.
        if (!o && (name[0] == 'v' || name[0] == 'a' || name[0] == 's') && name.size() > 1)
            o = OptFind(&cc, name.c_str() + 1, 0, AV_OPT_SEARCH_FAKE_OBJ);
        if (o)
            av_dict_set(codecOpts, name.c_str(), value.c_str(), dictFlags(o));
        // The format class is checked independently, so one name can go into both dictionaries.
        if ((o = OptFind(&fc, name.c_str(), 0, searchFlags)))
            av_dict_set(formatOpts, name.c_str(), value.c_str(), dictFlags(o));
    }
}

AVDictionary* FilterCodecOptions(AVDictionary* opts, AVCodecID codecId, bool encoder, const AVCodec* codec)
{
    // With no codec given, the first encoder or decoder FFmpeg lists for the identifier is used.
    if (!codec)
        codec = encoder ? avcodec_find_encoder(codecId) : avcodec_find_decoder(codecId);
    if (!codec)
        return nullptr;
    // Lookups are limited to options marked for this direction and media type.
    int flags = encoder ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char prefix = 0;
    switch (codec->type) {
    case AVMEDIA_TYPE_VIDEO:
        prefix = 'v';
        flags |= AV_OPT_FLAG_VIDEO_PARAM;
        break;
    case AVMEDIA_TYPE_AUDIO:
        prefix = 'a';
        flags |= AV_OPT_FLAG_AUDIO_PARAM;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        prefix = 's';
        flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
        break;
    default:
        break;
    }
    const AVClass* cc = avcodec_get_class();
    AVDictionary* ret = nullptr;
    const AVDictionaryEntry* t = nullptr;
    // True when the key starts with this codec's media letter, has more after it, and the rest is
    // a generic option for these flags; e.g. for audio, "ab" qualifies because "b" is an option.
    auto prefixed = [&](const char* key) {
        return prefix && key[0] == prefix && key[1] &&
               av_opt_find(&cc, key + 1, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ);
    };
    // First the names as they stand, then the media-prefixed ones under the name without the letter
    // (so "ab" wins over "b" for audio).
    while ((t = av_dict_get(opts, "", t, AV_DICT_IGNORE_SUFFIX))) {
        const AVClass* priv = codec->priv_class;
        // Prefixed keys are held back from the first pass so the second can store them under the
        // bare name.
        if (prefixed(t->key))
            continue;
        // A key is kept when it names a generic codec option or one of the codec's private
        // options.
        if (av_opt_find(&cc, t->key, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) ||
            (priv && av_opt_find(&priv, t->key, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ)))
            av_dict_set(&ret, t->key, t->value, 0);
    }
    // The iterator is reset because av_dict_get continues after the entry it is given.
    t = nullptr;
    while ((t = av_dict_get(opts, "", t, AV_DICT_IGNORE_SUFFIX))) {
        if (prefixed(t->key))
            av_dict_set(&ret, t->key + 1, t->value, 0);
    }
    return ret;
}

TAVStreamOptions StreamInfoOptions(AVFormatContext* ic, AVDictionary* opts)
{
    TAVStreamOptions result;
    // A null input or one without streams gives an empty result, whose data() is null.
    if (!ic || ic->nb_streams == 0)
        return result;
    try {
        // Every stream slot starts null; an allocation failure is rethrown with the message the
        // header documents.
        result.items().assign(ic->nb_streams, nullptr);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Could not alloc memory for stream options.");
    }
    for (unsigned i = 0; i < ic->nb_streams; i++)
        result.items()[i] = FilterCodecOptions(opts, ic->streams[i]->codecpar->codec_id, false);
    return result;
}
