#include "LibraryInit.h"

#include <curl/curl.h>
#include <libssh/libssh.h>

#include <mutex>

namespace tarnholm::backend {

void InitLibrariesOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Neither is undone: sessions may still be closing on other threads when
    // the process ends.
    (void)curl_global_init(CURL_GLOBAL_DEFAULT);
    // libssh 0.10 sets itself up (pthread locking included) when it is
    // loaded as a shared library; the call keeps that true for a static one
    // and only counts up otherwise.
    (void)ssh_init();
  });
}

}  // namespace tarnholm::backend
