#pragma once
// The process-wide set-up of libcurl and libssh, done once before the first
// session, whichever thread opens it.

namespace tarnholm::backend {

// Runs curl_global_init and ssh_init exactly once; later and concurrent
// calls wait for that one to finish. Both libraries then take sessions on
// several threads at once, each session used by one thread at a time.
void InitLibrariesOnce();

}  // namespace tarnholm::backend
