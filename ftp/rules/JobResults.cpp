/*
 * Maps each job record to the shared JobOutcome, leaving the fields a record lacks empty or zero.
 */
#include "ftp/rules/JobResults.h"

JobOutcome OutcomeOf(const FolderResult& r) {
  // Success reduces to the listing's ok. The folder's own error class wins unless it is zero, and
  // lost comes only from the listing.
  const bool ok = r.opened || r.changed || r.listing.ok;
  return {ok && r.listing.ok, r.errorClass != 0 ? r.errorClass : r.listing.errorClass, {}, {}, r.cancelled,
          r.listing.lost};
}

JobOutcome OutcomeOf(const CommandResult& r) { return {r.ok, r.errorClass, {}, {}, r.cancelled, r.lost}; }

JobOutcome OutcomeOf(const ServerWalk& r) { return {r.ok, r.errorClass, {}, {}, r.cancelled, r.lost}; }

JobOutcome OutcomeOf(const TreeDeleteResult& r) { return {r.ok, r.errorClass, {}, {}, r.cancelled, r.lost}; }

JobOutcome OutcomeOf(const SurveyResult& r) { return {r.ok, 0, r.error, r.reason, r.cancelled, r.lost}; }

JobOutcome OutcomeOf(const TransferOutcome& r) {
  return {r.error.isEmpty() && !r.cancelled && !r.lost, 0, r.error, r.reason, r.cancelled, r.lost};
}
