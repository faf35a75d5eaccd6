/*
 * Loads the FTP back-end shared library with dlopen and fills a BackendLib table by looking up
 * each exported C function with dlsym, stopping at the first missing one. Backend() performs that
 * load once per process in a function-local static and reports a failed load to the current test
 * on every call. Cancel is resolved last in the chain, so a non-null Cancel means every lookup
 * before it succeeded.
 */
#include "BackendLib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace tarnholm::testing {
namespace {

template <class Fn>
bool Resolve(void* handle, const char* name, Fn& out, std::string& error) {
  // dlsym gives a null pointer for a name the library does not export; casting its void* result to
  // a function pointer relies on POSIX.
  out = reinterpret_cast<Fn>(dlsym(handle, name));
  if (out == nullptr) error = std::string("missing export ") + name;
  return out != nullptr;
}

}  // namespace

bool LoadBackend(const std::string& path, BackendLib& out, std::string& error) {
  // Resets every field, so pointers from an earlier load into the same object cannot survive a
  // failed one.
  out = BackendLib{};
  // RTLD_NOW resolves the library's own dependencies at load, so a missing one fails here rather
  // than at the first call.
  out.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (out.handle == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "dlopen failed";
    return false;
  }
  void* h = out.handle;
  // The && chain stops at the first failed lookup: error names that export, and it and every later
  // field stay null.
  return Resolve(h, "OpenFTPEx", out.Open, error) && Resolve(h, "CloseFTPEx", out.Close, error) &&
         Resolve(h, "ExamineFTPDirectoryEx", out.Examine, error) &&
         Resolve(h, "NextFTPDirectoryEntryEx", out.Next, error) &&
         Resolve(h, "FTPDirectoryEntryNameEx", out.EntryName, error) &&
         Resolve(h, "FTPDirectoryEntrySizeEx", out.EntrySize, error) &&
         Resolve(h, "FTPDirectoryEntryDateEx", out.EntryDate, error) &&
         Resolve(h, "FTPDirectoryEntryTypeEx", out.EntryType, error) &&
         Resolve(h, "FTPDirectoryEntryAttributesEx", out.EntryAttributes, error) &&
         Resolve(h, "FinishFTPDirectoryEx", out.Finish, error) &&
         Resolve(h, "SetFTPDirectoryEx", out.SetDirectory, error) &&
         Resolve(h, "GetFTPDirectoryEx", out.GetDirectory, error) &&
         Resolve(h, "CreateFTPDirectoryEx", out.CreateDirectory, error) &&
         Resolve(h, "DeleteFTPDirectoryEx", out.DeleteDirectory, error) &&
         Resolve(h, "DeleteFTPFileEx", out.DeleteFile, error) && Resolve(h, "RenameFTPFileEx", out.Rename, error) &&
         Resolve(h, "ReceiveFTPFileEx", out.Receive, error) && Resolve(h, "SendFTPFileEx", out.Send, error) &&
         Resolve(h, "CheckFTPConnectionEx", out.Check, error) && Resolve(h, "IsFTPEx", out.IsFtp, error) &&
         Resolve(h, "SetFTPProgressCallbackEx", out.SetProgress, error) &&
         Resolve(h, "SetFTPTrustCallbackEx", out.SetTrust, error) &&
         Resolve(h, "SetFTPHostKeyPreferenceEx", out.SetHostKeyPreference, error) &&
         Resolve(h, "FTPLastErrorClassEx", out.LastErrorClass, error) &&
         Resolve(h, "SendFTPStreamEx", out.SendStream, error) &&
         Resolve(h, "ReceiveFTPStreamEx", out.ReceiveStream, error) && Resolve(h, "FTPFileSizeEx", out.FileSize, error) &&
         Resolve(h, "FTPFileTimeEx", out.FileTime, error) && Resolve(h, "SetFTPFileTimeEx", out.SetFileTime, error) &&
         Resolve(h, "ReplaceFTPFileEx", out.Replace, error) && Resolve(h, "CancelFTPEx", out.Cancel, error);
}

const BackendLib& Backend() {
  // Static so the text written inside the one-time loader is still there to print on later calls.
  static std::string error;
  // The local static is initialised once, even with several threads; the result is judged by
  // Cancel below.
  static const BackendLib lib = [] {
    BackendLib l;
    (void)LoadBackend(TARNHOLM_FTP_LIBRARY, l, error);
    return l;
  }();
  // Reported on each call, so every test that needs the library fails, not only the first.
  if (lib.Cancel == nullptr) ADD_FAILURE() << "cannot load the FTP back end: " << error;
  return lib;
}

}  // namespace tarnholm::testing
