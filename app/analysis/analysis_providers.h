#pragma once
// The providers of face analysis: the tracker program, the reframe service, the beauty tracker, and
// the two families of crop plans that previews read (they never run the program).

#include "app/analysis/beauty_face_tracker.h"
#include "app/analysis/face_plan_family.h"
#include "app/analysis/face_reframe_service.h"
#include "app/core/provider_container.h"

namespace cutloom {

// FaceTrackerCli over toolLocatorProvider (watched) and a ProcessRunner.
extern const Provider<FaceTrackerCli> faceTrackerCliProvider;
// FaceReframeService over projectRepositoryProvider and faceTrackerCliProvider (both watched) and the
// job queue (read once).
extern const Provider<FaceReframeService> faceReframeServiceProvider;
// BeautyFaceTracker over projectRepositoryProvider and faceReframeServiceProvider (watched).
extern const Provider<BeautyFaceTracker> beautyFaceTrackerProvider;

using FaceCropPathsFamily = FacePlanFamily<CropKeyframePaths>;
using DualFaceCropPathsFamily = FacePlanFamily<DualFaceCropPathMap>;
// Members: empty unless the draft follows faces (autoFace or autoFaceMulti); otherwise analyzeReel
// of the draft without tracking.
extern const Provider<FaceCropPathsFamily> faceCropPathsProvider;
// Members: empty unless the draft is autoFaceMulti; otherwise planMultiFaceCrops of the draft.
extern const Provider<DualFaceCropPathsFamily> dualFaceCropPathsProvider;

}  // namespace cutloom
