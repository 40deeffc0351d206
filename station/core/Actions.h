#pragma once
// The ids of everything that can be pressed. A drawn control registers its
// hit area under one of these ids and RunAction answers it. A list takes a
// block of ids, its first id plus the row's index, up to the block's Last.
// Ids below the field block may carry a tooltip; a field's id carries the
// key of the field a press focuses.

namespace skyvane {

// Written Action::kScanReceiver like a scoped enumerator, yet an int, so
// that blocks stay arithmetic and hit areas keep plain ids.
struct Action {
  enum Id : int {
    // The sidebar's pages: a page's id is its number.
    kDashboardPage = 0,
    kMapPage = 1,
    kPassesPage = 2,
    kReceiverPage = 3,
    kSchedulerPage = 4,
    kImagesPage = 5,
    kCatalogPage = 6,
    kHistoryPage = 7,
    kSettingsPage = 8,

    kRefresh = 120,
    kOpenSettings = 121,
    // The map card's header: an id of its own, since the map page's sidebar
    // button (id 1) is highlighted by its hover.
    kOpenMap = 122,

    // Passes page and scheduler.
    kCompatibleOnly = 130,
    kPassWindowButton = 131,  // one per pass window
    kPassWindowButtonLast = 133,
    kQueuePass = 140,
    kRadioProfile = 141,
    kToggleAuto = 180,
    kDecoderSatellite = 181,  // one per decoder satellite
    kDecoderSatelliteLast = 182,
    kSwitchProfile = 183,
    kApplyProfile = 184,
    kConfirmProfile = 185,
    kClearQueue = 186,

    // Receiver page.
    kScanReceiver = 150,
    kToggleAgc = 151,
    kApplyReceiver = 152,
    kMonitor = 153,
    kRecord = 154,
    kStopCapture = 155,
    kUseReplayFile = 156,

    // Map.
    kZoomOut = 160,
    kZoomIn = 161,
    kResetMap = 162,
    kMapLayer = 530,  // tracks, footprint, others
    kMapLayerLast = 532,

    // Settings page.
    kSaveSettings = 170,
    kToggleLanguage = 171,
    kToggleUtc = 172,
    kToggleKeepIq = 173,
    kReadGps = 174,
    kBackupSettings = 175,
    kRestoreSettings = 176,
    kTimezonePicker = 595,
    kClosePicker = 596,
    kPickerPanel = 599,

    // Image viewer, history and decoding.
    kPreviousImage = 190,
    kNextImage = 191,
    kExportPng = 192,
    kExportJpeg = 193,
    kCompareImage = 194,
    kDecodeFile = 195,
    kDecodeLast = 196,
    kApplyDecoderDate = 198,

    // Context menu.
    kMenuStopCapture = 250,
    kMenuRefresh = 251,

    // Passes table: sorting by a column, dragging a column's right edge.
    kSortColumn = 300,
    kSortColumnLast = 307,
    kResizeColumn = 400,
    kResizeColumnLast = 407,

    // Dashboard's receiver card, drop-down lists and audio.
    kApplyRadio = 510,
    kStepTuning = 511,
    kSampleRateList = 513,
    kGainSlider = 514,
    kReceiverTab = 520,
    kReceiverTabLast = 522,
    kSampleRateChoice = 540,  // one per sample rate
    kSampleRateChoiceLast = 544,
    kHoursList = 550,
    kHoursChoice = 560,  // one per pass window
    kHoursChoiceLast = 562,
    kToggleMute = 580,
    kVolumeSlider = 581,
    kStopToChangeNotice = 590,
    kAgcHoldsGainNotice = 591,
    kBiasTeeNotice = 592,
    kDcRemovalNotice = 593,

    // Dashboard's image strip.
    kOpenThumbnail = 700,  // one per shown thumbnail
    kOpenThumbnailLast = 703,
    kImagesHeader = 730,
    kOpenThumbnailFolder = 800,
    kOpenThumbnailFolderLast = 803,

    // Window buttons and sidebar links.
    kMinimize = 900,
    kMaximize = 901,
    kClose = 902,
    kAbout = 903,
    kHelp = 904,
    kRestartWorker = 905,
    kTooltipLast = 999,

    // Edit fields.
    kField = 1000,
    kPassSearchField = 1000,
    kFrequencyField = 1010,
    kSampleRateField = 1011,
    kGainField = 1012,
    kPpmField = 1013,
    kReplayFileField = 1014,
    kStationNameField = 1020,
    kLatitudeField = 1021,
    kLongitudeField = 1022,
    kAltitudeField = 1023,
    kStorageField = 1025,
    kMinimumElevationField = 1026,
    kLeadSecondsField = 1027,
    kTailSecondsField = 1028,
    kDeviceField = 1029,
    kGpsPortField = 1030,
    kPipelineField = 1040,
    kIqPathField = 1050,
    kDecoderDateField = 1051,
    kTuneField = 1060,
    kCardPpmField = 1061,
    kTimezoneSearchField = 1080,
    kFieldLast = 1999,

    // Rows of lists drawn from the state document.
    kPassesRow = 10000,
    kPassesRowLast = 10999,
    kMapSatellite = 20000,
    kMapSatelliteLast = 20099,
    kCatalogEntry = 21000,
    kCatalogEntryLast = 21099,
    kDashboardPass = 30000,
    kDashboardPassLast = 30999,
    kTimezoneChoice = 40000,
    kTimezoneChoiceLast = 41023,
  };
};

// Whether an id lies in the block [first, last].
constexpr bool InRange(int id, int first, int last) { return id >= first && id <= last; }

}  // namespace skyvane
