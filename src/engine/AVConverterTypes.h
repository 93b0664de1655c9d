// SPDX-License-Identifier: GPL-3.0-or-later
// Working records of one conversion (input files and streams, output files and streams, filter
// graphs), shaped like those of FFmpeg's command-line tool.
#pragma once

#include "engine/FrameBlend.h"
#include "engine/OutputPartFile.h"
#include "ffmpeg/AVHandles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

struct AVFilterContext;
class TAmrNbEncoder;

namespace avconv {

struct FilterNetwork;
struct InputFilter;
struct OutputFilter;

constexpr int ENCODER_FINISHED = 1;
constexpr int MUXER_FINISHED = 2;

constexpr int VSYNC_AUTO = -1;
constexpr int VSYNC_PASSTHROUGH = 0;
constexpr int VSYNC_CFR = 1;
constexpr int VSYNC_VFR = 2;
constexpr int VSYNC_VSCFR = 0xfe;
constexpr int VSYNC_DROP = 0xff;

// Bytes of a tightly packed w x h BGRA picture that a scaler writes into: one spare row, since the
// scaler's fast paths write a little past the end of the last row.
inline size_t BgraBufferSize(int w, int h)
{
    return size_t(w) * size_t(h + 1) * 4 + 64;
}

// The BGRA picture of the video frame hook (OnVideoFrame), converted by bands of rows, with the
// scalers of the band heights in use.
struct PictureRows {
    struct Scaler {
        int rows = 0;
        ScalerPtr to, from;
    };
    // A picture of another size or format: the buffer and the scalers start anew.
    void Reset(int w, int h, int fmt);
    Scaler& ScalerFor(int rows);

    int width = 0, height = 0, format = -1, stride = 0;
    BytesPtr bgra;
    std::vector<Scaler> scalers;  // least recently made first
    FrameBlender blender;         // pictures blended into the frames in their own format
};

struct InputStream {
    int file_index = 0;
    AVStream* st = nullptr;
    bool discard = true;
    bool decoding_needed = false;
    bool decoder_opened = false;
    const AVCodec* dec = nullptr;
    DecoderPtr dec_ctx;
    Dictionary decoder_opts;
    double ts_scale = 1.0;
    FramePtr decoded_frame;
    PacketPtr pkt;
    AVRational framerate{0, 0};  // forced input rate (never set by the engine)
    int64_t cfr_next_pts = 0;

    int64_t start = 0;  // time the stream started (RateEmu), microseconds
    int64_t first_dts = AV_NOPTS_VALUE;
    int64_t next_dts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
    int64_t next_pts = AV_NOPTS_VALUE;
    int64_t pts = AV_NOPTS_VALUE;
    bool wrap_correction_done = false;
    bool saw_first_ts = false;
    int64_t filter_in_rescale_delta_last = AV_NOPTS_VALUE;
    int64_t prev_pkt_pts = AV_NOPTS_VALUE;
    int64_t nb_packets = 0;
    std::vector<int64_t> dts_buffer;
    bool got_output = false;
    // Decoding errors before the first decoded frame: a stream that starts inside a frame (a DVD
    // chapter, a cut file) begins with a unit the decoder cannot read.
    int leading_decode_errors = 0;
    // Decoding errors after the stream had decoded: where they began (microseconds), until a frame
    // decodes again.
    int64_t damaged_since = AV_NOPTS_VALUE;

    // Parameters the stream's filters were last configured with.
    int resample_width = 0, resample_height = 0, resample_pix_fmt = -1;
    int resample_sample_fmt = -1, resample_sample_rate = 0;
    AVChannelLayout resample_ch_layout{};

    std::vector<InputFilter*> filters;

    InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    ~InputStream() { av_channel_layout_uninit(&resample_ch_layout); }
};

struct InputFile {
    InputFormatPtr ctx;
    int index = 0;
    int ist_index = 0;
    int64_t ts_offset = 0;
    int64_t start_time = 0;  // the seek target (StartTime plus the input's start), microseconds
    bool seeked = false;     // sought to start_time: what is decoded before it is cut off in the filters
    int nb_streams = 0;
    bool rate_emu = false;
    int64_t recording_time = INT64_MAX;
    bool eof_reached = false;
    bool eagain = false;
    bool joined = false;
    bool non_blocking = false;
    int64_t last_ts = AV_NOPTS_VALUE;
    bool read_failed = false;  // reading stopped at an error other than the end of the file
};

struct OutputStream {
    int file_index = 0;
    int index = 0;
    int source_index = -1;
    int sync_ist = -1;
    AVStream* st = nullptr;
    bool stream_copy = false;
    bool encoding_needed = false;
    const AVCodec* enc = nullptr;
    EncoderPtr enc_ctx;
    Dictionary encoder_opts;
    Dictionary swr_opts;
    BitstreamFilterPtr bsf_ctx;
    std::vector<std::string> bsf_names;
    std::unique_ptr<TAmrNbEncoder> amr;  // libopencore-amrnb used directly
    bool amr_requested = false;

    int64_t frame_number = 0;
    int64_t max_frames = INT64_MAX;
    int64_t video_max_frames = INT32_MAX;
    AVRational frame_rate{0, 0};
    bool rate_filtered = false;  // the filters convert the pictures to frame_rate (an "fps" filter)
    double frame_aspect_ratio = 0;
    bool frame_aspect_set = false;
    std::string avfilter;
    OutputFilter* filter = nullptr;
    int finished = 0;
    bool unavailable = false;
    bool last_dropped = false;
    int64_t last_nb0_frames[3] = {0, 0, 0};
    int64_t last_mux_dts = AV_NOPTS_VALUE;
    int64_t sync_opts = 0;
    int64_t first_pts = AV_NOPTS_VALUE;
    bool streamcopy_started = false;
    int vsync_method = VSYNC_AUTO;
    bool is_cfr = false;
    AVRational mux_timebase{0, 1};
    int64_t sws_flags = 4;
    bool extradata_copied = false;
    int top_field_first = -1;

    FramePtr last_frame;
    FramePtr filtered_frame;
    PacketPtr pkt;

    // The BGRA picture handed to the video buffer hook, and the two scalers. The scaler's fast paths
    // write a little past the end of a row, so the buffer has a spare row (BgraBufferSize).
    ScalerPtr to_bgra;
    ScalerPtr from_bgra;
    std::vector<uint8_t> bgra;
    int bgra_width = 0, bgra_height = 0, bgra_src_fmt = -1;
    std::unique_ptr<PictureRows> picture_rows;

    FilePtr logfile;  // pass-1 statistics
    std::string logfile_name;

    int64_t packets_written = 0;
    int64_t bytes_written = 0;
};

struct OutputFile {
    TOutputPartFile part;  // before ctx: the part is removed (unless renamed) once the file is closed
    OutputFormatPtr ctx;
    std::string name;  // the final name (ctx->url is the name written to)
    Dictionary opts;
    int index = 0;
    int ost_index = 0;
    int64_t recording_time = INT64_MAX;
    int64_t start_time = 0;
    int64_t limit_filesize = INT64_MAX;
    bool header_written = false;
    bool is_live = false;
};

struct InputFilter {
    AVFilterContext* filter = nullptr;
    InputStream* ist = nullptr;
    FilterNetwork* graph = nullptr;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
};

struct OutputFilter {
    AVFilterContext* filter = nullptr;
    OutputStream* ost = nullptr;
    FilterNetwork* graph = nullptr;
    FilterInOutPtr out_tmp;  // pending pad of a complex graph
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
};

// The filters between some decoded input streams and some encoders: a simple one (one input, one
// output, the output stream's own chain) or a complex one (a user's graph description).
struct FilterNetwork {
    int index = 0;
    std::string graph_desc;  // empty for simple graphs
    FilterGraphPtr graph;
    std::vector<std::unique_ptr<InputFilter>> inputs;
    std::vector<std::unique_ptr<OutputFilter>> outputs;
};

struct StreamMap {
    int file_index = 0;
    int stream_index = 0;
    int sync_file_index = 0;
    int sync_stream_index = 0;
};

// Everything one conversion opened. Members are destroyed in the reverse order of this list: the
// output streams (encoders, frames, scalers, pass-1 log), the input streams (decoders), the filter graphs, the output files (closed, then freed), the input files, and last
// the option sets and the subtitle buffer.
struct Session {
    Dictionary codec_opts;
    Dictionary format_opts;
    Dictionary sws_dict;
    BytesPtr subtitle_out;
    const AVOutputFormat* forced_output_format = nullptr;
    int64_t audio_size = 0;
    bool transcode_init_done = false;
    // The input file being opened, or -1 once every input is open: a failure then concerns the output.
    int input_in_focus = -1;
    std::vector<StreamMap> stream_maps;
    std::vector<std::unique_ptr<InputFile>> input_files;
    std::vector<std::unique_ptr<OutputFile>> output_files;
    std::vector<std::unique_ptr<FilterNetwork>> filtergraphs;
    std::vector<std::unique_ptr<InputStream>> input_streams;
    std::vector<std::unique_ptr<OutputStream>> output_streams;
};

struct Engine;

}  // namespace avconv
