#pragma once

#include "runevent.h"
#include "utf8text.h"

/// What the examiner reads of a station's request to go on with a suspended examinee (a
/// ResumeRequested event that is no retake), beside the station's address: whether that station ever
/// held the examinee, so that a classmate who gave the name first is seen, and how far the testing is
/// that the station would take on.
Utf8Text ResumeRequestDetails(const RunEvent& request);
