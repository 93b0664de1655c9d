// SPDX-License-Identifier: GPL-3.0-or-later
// How output files are named: the extension of an audio extraction, the "_(Movelta)" names and their
// numbered variants, and whether a source lies on an optical disc.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The output extension of an audio-extraction job from the FFmpeg codec id of its audio stream: the
// file type made for that sound (".aac" ADTS, ".mp3", ".ac3", ".opus", ".flac", ".wma", ".wav" for the
// PCM kinds WAV holds ...), ".mka" (Matroska) for any other.
std::string ExtractExtension(int codecId);

// base + tag + ")" + ext when no such file exists (and numbering is not forced), else
// base + tag + "_" + n + ")" + ext with the smallest n from 1 up for which no file exists.
// tag is "_(Movelta" or "_CD_(Movelta". A name for which taken() is true counts as existing (the
// output or source of another job of the list).
std::string FreeOutputName(const std::string& base, const std::string& tag, const std::string& ext,
                           bool alwaysNumbered = false, const std::function<bool(const std::string&)>& taken = nullptr);

// The name that keeps an existing output beside a new one: the output's name with its "_(Movelta)" or
// "_(Movelta_n)" ending (or none) replaced by the first "_(Movelta_n)" that is free (taken as above).
// "clip_(Movelta).mkv" gives "clip_(Movelta_1).mkv", "out.mkv" gives "out_(Movelta_1).mkv".
std::string KeepBothName(const std::string& output, const std::function<bool(const std::string&)>& taken = nullptr);

// True when both paths name the same file: the same file on disk (through links, "..", relative
// paths), or, when one of them does not exist yet, the same path once the links of its existing
// folders are resolved.
bool SameFile(const std::string& a, const std::string& b);

// The source path without its extension (the folder kept).
std::string PathWithoutExtension(const std::string& path);
// The file name without its folder.
std::string FileNameOnly(const std::string& path);

// True when the path lies in one of the folders where optical discs are mounted.
bool OnOpticalDisc(const std::string& path, const std::vector<std::string>& opticalRoots);
// The folders where the given optical devices are mounted, read from a mount table in the format of
// /proc/self/mounts.
std::vector<std::string> OpticalMountPoints(const std::vector<std::string>& devices,
                                            const std::string& mountTable = "/proc/self/mounts");
