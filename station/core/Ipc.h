/*
 * Fixes the names and numbers that the window and its worker must agree on, as compile-time
 * constants with no logic of their own. Requests travel as command files that hold an action and
 * its parameters. Answers come back in the state document, whose "config" member carries the
 * settings, and spectrum data arrives as a binary frame read by byte offset. The worker is started
 * from a Python script, which cannot include a C++ header, so a value changed here has to be
 * changed on that side as well.
 */
#pragma once
// The three files exchanged with the worker: command files, the state
// document and the spectrum frame. Paths are relative to the installation
// folder.

namespace skyvane::ipc {

// Folders and files.
inline constexpr const char* kIpcFolder = "Data/ipc";
// This path and the next two repeat the text of kIpcFolder instead of being built from it, so
// moving the folder means editing all four literals together.
inline constexpr const char* kCommandFolder = "Data/ipc/commands";
inline constexpr const char* kStateFile = "Data/ipc/state.json";
inline constexpr const char* kSpectrumFile = "Data/ipc/spectrum.bin";
inline constexpr const char* kRuntimeFile = "Data/runtime.json";
inline constexpr const char* kServiceScript = "Runtime/service.py";
inline constexpr const char* kBundledInterpreter = "Runtime/python/bin/python3";
inline constexpr const char* kServiceLog = "Data/logs/service.log";

// Command file name: 12-digit UTC seconds, "-", 6-digit counter, extension.
inline constexpr int kCommandSecondsDigits = 12;
// With both parts zero-padded to full width, names sort as text by time and then by counter:
// 000000000009-000002 comes before 000000000010-000001. A complete name ending in ".json" has 12 +
// 1 + 6 + 5 = 24 characters.
inline constexpr int kCommandCounterDigits = 6;
inline constexpr const char* kPendingExtension = ".tmp";
inline constexpr const char* kCommandExtension = ".json";

// Command members.
inline constexpr const char* kAction = "action";

// Actions and their parameters.
namespace action {
// Some words serve in several namespaces: "audio" and "queue" are also state keys, and "timezone"
// is an action, a parameter and a config member. They are separate constants, so changing one
// leaves the others as they were.
inline constexpr const char* kShutdown = "shutdown";
inline constexpr const char* kRefresh = "refresh";
inline constexpr const char* kScan = "scan";
inline constexpr const char* kMonitor = "monitor";
inline constexpr const char* kCapture = "capture";
inline constexpr const char* kStop = "stop";
inline constexpr const char* kGps = "gps";
inline constexpr const char* kQueue = "queue";                // "id": text
inline constexpr const char* kClearQueue = "clear_queue";
inline constexpr const char* kVerify = "verify";              // "norad": number
inline constexpr const char* kAuto = "auto";                  // "enabled": boolean
inline constexpr const char* kTimezone = "timezone";          // "timezone": text
inline constexpr const char* kDecode = "decode";              // "path": text
inline constexpr const char* kDecodeLast = "decode_last";
inline constexpr const char* kAudio = "audio";                // "volume": integer, "muted": boolean
inline constexpr const char* kSettings = "settings";          // "values": object
}  // namespace action

namespace param {
// The value types are those noted beside the actions above; "volume" and "muted" go together in
// the one "audio" command.
inline constexpr const char* kId = "id";
inline constexpr const char* kNorad = "norad";
inline constexpr const char* kEnabled = "enabled";
inline constexpr const char* kTimezone = "timezone";
inline constexpr const char* kPath = "path";
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kMuted = "muted";
inline constexpr const char* kValues = "values";
}  // namespace param

// State document keys read by the window.
namespace state {
inline constexpr const char* kTime = "time";
inline constexpr const char* kNotice = "notice";
inline constexpr const char* kStatus = "status";
inline constexpr const char* kConfig = "config";
inline constexpr const char* kCapturing = "capturing";
inline constexpr const char* kDecoding = "decoding";
inline constexpr const char* kCaptureStarted = "capture_started";
inline constexpr const char* kRadioError = "radio_error";
inline constexpr const char* kSession = "session";
inline constexpr const char* kDevices = "devices";
inline constexpr const char* kCapabilities = "capabilities";
inline constexpr const char* kSpectrum = "spectrum";
inline constexpr const char* kAudio = "audio";
inline constexpr const char* kDecoder = "decoder";
inline constexpr const char* kInternet = "internet";
// Seconds added to a UTC instant to get station time, used when kTimeOffsets has no entry for that
// instant.
inline constexpr const char* kTimezoneOffset = "timezone_offset";
// Object keyed by the UTC second written as decimal text, with the offset in seconds as value. It
// lets instants on either side of a clock change have different offsets.
inline constexpr const char* kTimeOffsets = "time_offsets";
inline constexpr const char* kTimezones = "timezones";
inline constexpr const char* kPositions = "positions";
inline constexpr const char* kPasses = "passes";
inline constexpr const char* kQueue = "queue";
inline constexpr const char* kCatalog = "catalog";
inline constexpr const char* kGallery = "gallery";
inline constexpr const char* kHistory = "history";
inline constexpr const char* kStats = "stats";
inline constexpr const char* kStorageUsed = "storage_used_bytes";
inline constexpr const char* kStorageTotal = "storage_total_bytes";
}  // namespace state

// Members of "config".
namespace config {
inline constexpr const char* kLanguage = "language";
inline constexpr const char* kTimezone = "timezone";
// Must be a JSON boolean: StationClock reads it with FlagAt, so a number or a text counts as false
// and gives zone time.
inline constexpr const char* kUseUtc = "use_utc";
inline constexpr const char* kStationName = "station_name";
inline constexpr const char* kLatitude = "latitude";
inline constexpr const char* kLongitude = "longitude";
inline constexpr const char* kAltitude = "altitude";
inline constexpr const char* kDevice = "device";
inline constexpr const char* kFrequency = "frequency";
inline constexpr const char* kSampleRate = "sample_rate";
inline constexpr const char* kGain = "gain";
inline constexpr const char* kPpm = "ppm";
inline constexpr const char* kAgc = "agc";
inline constexpr const char* kMinimumElevation = "minimum_elevation";
inline constexpr const char* kHours = "hours";
inline constexpr const char* kLeadSeconds = "lead_seconds";
inline constexpr const char* kTailSeconds = "tail_seconds";
inline constexpr const char* kPipeline = "pipeline";
inline constexpr const char* kGpsPort = "gps_port";
inline constexpr const char* kStorage = "storage";
inline constexpr const char* kDecoderDate = "decoder_date";
inline constexpr const char* kDecoderSatellite = "decoder_satellite";
inline constexpr const char* kKeepIq = "keep_iq";
inline constexpr const char* kAuto = "auto";
inline constexpr const char* kVerifiedUntil = "verified_until";
inline constexpr const char* kAudioVolume = "audio_volume";
inline constexpr const char* kAudioMuted = "audio_muted";
inline constexpr const char* kReplayFile = "replay_file";          // the receiver module's
inline constexpr const char* kRecordingBits = "recording_bits";    // the receiver module's: 16 or 8
}  // namespace config

// Spectrum frame: little-endian, fixed size.
namespace spectrum {
// 72 header bytes plus 512 floats of 4 bytes make 72 + 2048 = 2120. A change to kBins or
// kBinsOffset must be carried into this number by hand.
inline constexpr int kFrameBytes = 2120;
// Eight characters that fill bytes 0 to 7 exactly, with no terminating zero in the frame, so
// compare by length and not as a C string.
inline constexpr const char* kMagic = "SKVFFT01";
inline constexpr int kMagicOffset = 0;
// From here to kClippingOffset the fields start 8 bytes apart, the last slot ending at byte 72
// where the bins begin.
inline constexpr int kSequenceOffset = 8;
inline constexpr int kStreamOffset = 16;
inline constexpr int kTimeOffset = 24;
inline constexpr int kCentreOffset = 32;
inline constexpr int kSampleRateOffset = 40;
inline constexpr int kPowerOffset = 48;
inline constexpr int kNoiseOffset = 56;
inline constexpr int kClippingOffset = 64;
// Bin i starts at byte 72 + 4 * i, so the last one, 511, occupies bytes 2116 to 2119.
inline constexpr int kBinsOffset = 72;  // 512 x 32-bit float, dBFS, lowest frequency first
inline constexpr int kBins = 512;
}  // namespace spectrum

}  // namespace skyvane::ipc
