#pragma once
// The imaging layer's options as the command line and settings.ini give them.

#include <string>

#include "frontend/FileSettings.h"
#include "imageproc/Imaging.h"

class DecoderSettings;

namespace frontend {

// Everything the imaging of this run is told; passSatellite is the section
// of the --satellite option (read by the caller, which prints its messages).
imaging::ImagingOptions imagingOptionsOf(const DecoderSettings& settings, const SatelliteSettings& passSatellite);

// The pieces of it that come from the settings file alone; the shapefile
// paths are relative to the resources folder.
imaging::MapOverlayStyle mapOverlayStyleOf(const FileSettings& settings, const std::string& resources);
imaging::WatermarkStyle watermarkStyleOf(const FileSettings& settings);

}  // namespace frontend
