#pragma once
// Starting, stopping and boot-launching Pellam Transceiver, the background
// update checker ("application/x-gvar-PwList").

#include "ground/Types.h"

extern const char* const kTransceiverSignature;   // "application/x-gvar-PwList"
extern const char* const kPellamSignature;        // "application/x-gvar-Pellam"

// Launches the transceiver by its signature (at once successful when it
// runs and force is false) and warns when its version is older than 1.2.0.
status_t LaunchTransceiver(bool force);
// Asks the transceiver to quit ('_QRQ'), or kills its team with force.
status_t StopTransceiver(bool force);
bool IsTransceiverRunning();

// Switches the boot launch: runs the program's "clean.sh" and, when on,
// "setup.sh" with the transceiver's file and the user's boot folder.
status_t SetBootLaunch(bool on);
// Runs the program's 'Scpt' resource `name` with the two arguments, each
// passed as one argument whatever it holds, from a new private file in the
// temporary folder; waits for it. 0, -1 without such a resource, or an
// error of making or running the file.
status_t RunSetupScript(const char* name, const char* first, const char* second);

// -1, 0 or 1 as (major, middle, minor) is older, equal or newer.
int32 CompareVersions(uint32 major, uint32 middle, uint32 minor, uint32 major2, uint32 middle2, uint32 minor2);
