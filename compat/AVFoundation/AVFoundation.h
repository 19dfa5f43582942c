// Stands in for the AVFoundation framework's umbrella header.
#pragma once

#include <AVFoundation/AVAsset.h>
#include <AVFoundation/AVAssetExportSession.h>
#include <AVFoundation/AVAssetImageGenerator.h>
#include <AVFoundation/AVAssetReader.h>
#include <AVFoundation/AVCaptureDevice.h>
#include <AVFoundation/AVCaptureSession.h>
#include <AVFoundation/AVCaptureVideoPreviewLayer.h>
#include <AVFoundation/AVError.h>
#include <AVFoundation/AVMetadataItem.h>
