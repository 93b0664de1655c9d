// SPDX-License-Identifier: GPL-3.0-or-later
// The media probe: opens one input (a file, a "stream:N" name or a named input device such as an
// audio-CD reader), reports its container and best audio/video streams, lists its chapters, and decodes
// single video pictures into a small 32-bit thumbnail.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

// Failures of the probe carry the exact message text.
class EAVProbeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A 32-bit picture: BGRA pixels, rows top row first, Width * 4 bytes per row.
class TAVProbeBitmap {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    const uint8_t* Bits() const { return pixels_.data(); }
    const uint8_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_ * 4; }
    // Blue, green, red, alpha of one pixel packed as 0xAARRGGBB.
    uint32_t Pixel(int x, int y) const;

    // Resizes to w x h and fills black.
    void SetSize(int w, int h);
    uint8_t* MutableRow(int y) { return pixels_.data() + static_cast<size_t>(y) * width_ * 4; }
    void Clear();

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

struct TAVFittedSize {
    int Width;
    int Height;
};

// Fits a w x h picture into a W x H box keeping its aspect ratio: a landscape source keeps the box
// width, any other keeps the box height; only one side is recomputed (integer arithmetic, truncating).
TAVFittedSize FitToBox(int w, int h, int boxW, int boxH);

class TAVProbe {
public:
    TAVProbe();
    ~TAVProbe();
    TAVProbe(const TAVProbe&) = delete;
    TAVProbe& operator=(const TAVProbe&) = delete;

    bool Active() const { return FActive; }
    // Opens or closes the input. Opening failures leave Active false without an error, except for a
    // best stream without a usable decoder, whose EAVProbeError propagates.
    void SetActive(bool value);
    // Why the last opening failed ("No such file or directory", "Invalid data found when processing
    // input"); empty after a successful one.
    const std::string& OpenError() const { return FOpenError; }

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }
    const std::string& InputFormat() const { return FInputFormat; }
    void SetInputFormat(const std::string& value) { FInputFormat = value; }
    int ThumbnailWidth() const { return FThumbnailWidth; }
    void SetThumbnailWidth(int value) { FThumbnailWidth = value; }
    int ThumbnailHeight() const { return FThumbnailHeight; }
    void SetThumbnailHeight(int value) { FThumbnailHeight = value; }
    // Whether activation sets up the picture decoder and decodes the first picture (true, the default).
    // Without it the probe reads the container's and streams' facts only: Bitmap stays empty and
    // NextFrame and writing TimeStamp decode nothing. Takes effect at the next activation.
    bool DecodesPictures() const { return FDecodesPictures; }
    void SetDecodesPictures(bool value) { FDecodesPictures = value; }

    // Microseconds (stream time). Writing seeks and decodes one picture; values below 0 or above
    // EndTime are ignored.
    int64_t TimeStamp() const { return FTimeStamp; }
    void SetTimeStamp(int64_t value);

    const std::string& VideoEncoderName() const { return FVideoEncoderName; }
    const std::string& AudioEncoderName() const { return FAudioEncoderName; }
    int VideoWidth() const { return FVideoWidth; }
    int VideoHeight() const { return FVideoHeight; }
    double VideoFrameRate() const { return FVideoFrameRate; }
    int SampleRate() const { return FSampleRate; }
    int Channels() const { return FChannels; }
    int BytePerSample() const { return FBytePerSample; }
    int VideoBitrate() const { return FVideoBitrate; }
    int AudioBitrate() const { return FAudioBitrate; }
    const std::string& Format() const { return FFormat; }
    bool HasVideo() const { return FHasVideo; }
    bool HasAudio() const { return FHasAudio; }
    double Duration() const { return FDuration; }     // seconds
    int64_t StartTime() const { return FStartTime; }  // microseconds
    int64_t EndTime() const { return FEndTime; }      // microseconds
    bool Eof() const { return FEof; }
    int StreamCount() const { return FStreamCount; }
    int VideoStream() const { return FVideoStream; }

    const TAVProbeBitmap& Bitmap() const { return FBitmap; }
    // The open input (valid only while Active), for callers that walk the streams themselves.
    AVFormatContext* Handle() const { return fmt_ctx; }

    int ChapterCount() const;
    int64_t GetChapterStart(int index) const;      // microseconds
    int64_t GetChapterEnd(int index) const;        // microseconds
    std::string GetChapterTitle(int index) const;  // "track N", N = index + 1

    // Decodes the next video picture from the current read position into Bitmap.
    void NextFrame();

private:
    bool OpenInput();
    void ReadStreamParams(AVStream* stream);
    void SetUpThumbnail();
    void CloseInput();
    void SeekToTimeStamp();
    bool ReceivePicture();
    void CopyFrameToBitmap();
    void CheckChapterIndex(int index) const;

    int FRealWidth = 0;
    int FRealHeight = 0;
    std::string FFileName;
    std::string FOpenError;
    bool FActive = false;
    AVFormatContext* fmt_ctx = nullptr;
    bool FHasAudio = false;
    bool FHasVideo = false;
    std::string FAudioEncoderName;
    std::string FVideoEncoderName;
    int FVideoWidth = 0;
    int FVideoHeight = 0;
    int FSampleRate = 0;
    int FChannels = 0;
    int FBytePerSample = 0;
    int FAudioBitrate = 0;
    int FVideoBitrate = 0;
    double FVideoFrameRate = 0;
    TAVProbeBitmap FBitmap;
    double FDuration = 0;
    int64_t FStartTime = 0;
    int FThumbnailWidth = 0;
    int FThumbnailHeight = 0;
    int FVideoStream = -1;
    AVCodecContext* FCodecCtx = nullptr;
    const AVCodec* FCodec = nullptr;
    AVFrame* FFrame = nullptr;
    AVPacket* FPacket = nullptr;
    SwsContext* FSwsCtx = nullptr;
    std::vector<uint8_t> buf_to_free;  // BGRA pixels of the scaled picture
    int FFittedWidth = 0;
    int FFittedHeight = 0;
    int64_t FEndTime = 0;
    int64_t FTimeStamp = 0;
    std::string FInputFormat;
    bool FEof = false;
    bool FDraining = false;
    std::string FFormat;
    int FStreamCount = 0;
    bool FDecodesPictures = true;
};
