// The start and the end of an enrolment, a verification or an identification.
#pragma once

#include <source_location>

#include "module/module_record.h"

namespace kel {

/// Resets the logs and prepares the engine for the mode. When the engine refuses a step, those before stay
/// done.
void BeginProcess(ModuleRecord& module, ProcessMode mode);

/// Forgets the records that the host has freed behind the module's back, delivers the logs, and makes the
/// engine forget the frames that it has seen.
void EndProcess(ModuleRecord& module);

/// Whether the record is the one whose samples the engine makes in this enrolment run.
bool IsRunEnrolmentRecord(const ModuleRecord& module, const BIRWorkRecord& work);

/// For a record that has lost its samples other than by the enrolment: none of them is selected any more, and
/// what the host has been told of them no longer counts when it is the record of the run.
void ForgetUsableSamples(ModuleRecord& module, BIRWorkRecord& work);

/// An enrolment run makes the samples of one palm, for the first record that an enrolment call names or
/// makes: that record becomes the run's when `claim` is set. Any other record is refused with
/// `kZelErrorArgument`, so that what the engine has made of one palm never reaches the record of another.
void RequireRunEnrolmentRecord(ModuleRecord& module, BIRWorkRecord& work, bool claim,
                               TraceLine line = std::source_location::current());

}  // namespace kel
