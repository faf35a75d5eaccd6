// The SFTP session functions against the real sshd of tests/servers/start.
// Files are prepared and checked directly on disk: the server runs here and
// serves the real file system, so the disk is the independent witness.

#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ftp/backend/SftpSession.h"
#include "tests/support/TestServers.h"

namespace {

namespace fs = std::filesystem;
using tarnholm::backend::DirEntry;
using tarnholm::backend::EntryType;
using tarnholm::backend::ErrorClass;
using tarnholm::backend::Failure;
using tarnholm::backend::SftpLogin;
using tarnholm::backend::SftpSession;
using tarnholm::testing::GiveToServerUser;
using tarnholm::testing::MakeServerWorkDir;
using tarnholm::testing::Servers;
using tarnholm::testing::WorkDir;

// Deleter that hands a session back through SftpClose, so a fixture or test that leaves early on a
// failed ASSERT still ends its session.
struct SessionCloser {
  void operator()(SftpSession* s) const { tarnholm::backend::SftpClose(s); }
};
using SessionPtr = std::unique_ptr<SftpSession, SessionCloser>;

// Accepts every host key, as a user answering Yes would.
bool AcceptAnyKey(const tarnholm::backend::TrustQuestion&) { return true; }

// The user always comes from Servers(), and trust defaults to AcceptAnyKey, so callers pass a
// trust function only when they want to record the question or answer No.
SftpLogin Login(const std::string& host, int port, const std::string& password,
               tarnholm::backend::TrustFn trust = AcceptAnyKey) {
  SftpLogin login;
  login.host = host;
  login.port = port;
  login.user = Servers().user;
  login.password = password;
  // Moved, because a TrustFn may carry captures that tests inspect afterwards, as in the first
  // SftpOpen test.
  login.trust = std::move(trust);
  return login;
}

// Always loopback and the SFTP port. On failure the returned pointer is empty and `error` carries
// the class and text.
SessionPtr Connect(const std::string& password, Failure& error) {
  return SessionPtr(tarnholm::backend::SftpOpen(Login("127.0.0.1", Servers().sftpPort, password), error));
}

// Opened in binary mode so bytes compare exactly. A file that cannot be opened gives an empty
// string, because the failed stream yields an empty iterator range.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before the caller reads it or hands it to the server user.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Deterministic for a seed, so a failing size reproduces the same content. Each byte is the low
// eight bits of one 32-bit draw.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(gen());
  return bytes;
}

// A port on which nothing listens: bound once by us, then released.
int ClosedPort() {
  // The socket result is not checked. If it is -1, bind fails and the function returns 0.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port is left 0 so the kernel picks a free one on bind, and getsockname reads that choice
  // back.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    // Converted from network order. The port stays 0 if either call failed.
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  // Nothing listens on it once the descriptor is closed, because it was bound but never listened
  // on.
  return port;
}

// The fingerprint of the host key file as libssh computes it, for comparison
// with what the session recorded at connect time.
std::string FingerprintOfKeyFile(const std::string& path) {
  // Returns a message instead of a fingerprint on failure, so a mismatch shows its cause in the
  // EXPECT_EQ output rather than as two empty strings.
  ssh_key key = nullptr;
  if (ssh_pki_import_pubkey_file(path.c_str(), &key) != SSH_OK) return "cannot read " + path;
  unsigned char* hash = nullptr;
  size_t len = 0;
  std::string text = "cannot hash";
  // A zero return means success here. The hash buffer and the printable text are each released
  // with libssh's own matching free functions.
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) == 0) {
    char* printable = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len);
    text = printable;
    ssh_string_free_char(printable);
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(key);
  return text;
}

// Returns the first entry with exactly that name, or nullptr. The pointer is valid only while
// `entries` is not changed.
const DirEntry* Find(const std::vector<DirEntry>& entries, const std::string& name) {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const DirEntry& e) { return e.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

// Every test gets a freshly logged-in session plus a work directory on the served file system and
// a private local directory, and TearDown removes both directories.
class SftpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Failure error;
    session_ = Connect(Servers().password, error);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a null
    // session.
    ASSERT_TRUE(session_) << error.text;
    work_ = MakeServerWorkDir("sftp");
    // Canonicalised so the path has no symlink components and matches the paths the server
    // reports, since the server serves this same file system.
    remote_ = fs::canonical(work_.local).string();
    // Named after the work directory, so the local directories of different tests never collide.
    local_ = fs::path(::testing::TempDir()) / ("sftp-local-" + work_.name);
    fs::create_directories(local_);
  }
  void TearDown() override {
    // The error_code overloads keep TearDown from throwing, even when a directory was never
    // created.
    std::error_code ec;
    fs::remove_all(local_, ec);
    fs::remove_all(work_.local, ec);
  }
  // Raw pointer for the backend calls. Ownership stays with session_.
  SftpSession* S() { return session_.get(); }

  SessionPtr session_;
  WorkDir work_;
  std::string remote_;  // the work directory as the server names it
  fs::path local_;      // a private local directory for transfer ends
};

// Checks that the trust callback is asked exactly once about the host key, and that both the
// question and the session report the key that the server's key file holds.
TEST(SftpOpen, RecordsTheHostKeyAndLogsInAtTheRoot) {
  Failure error;
  std::vector<tarnholm::backend::TrustQuestion> asked;
  SessionPtr session(tarnholm::backend::SftpOpen(Login("127.0.0.1", Servers().sftpPort, Servers().password,
                                                       [&](const tarnholm::backend::TrustQuestion& q) {
                                                         asked.push_back(q);
                                                         return true;
                                                       }),
                                                 error));
  ASSERT_TRUE(session) << error.text;
  // One question only. A second call for the same connection would mean the key is asked about
  // twice.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, tarnholm::backend::TrustKind::HostKey);
  EXPECT_EQ(asked[0].host, "127.0.0.1");
  EXPECT_EQ(asked[0].port, Servers().sftpPort);
  EXPECT_EQ(asked[0].fingerprint, FingerprintOfKeyFile(Servers().sshHostKey));
  // The key as the .pub file has it: type, blank, base64 (the file adds a comment).
  EXPECT_EQ(ReadFile(Servers().sshHostKey).rfind(asked[0].publicKey, 0), 0u) << asked[0].publicKey;
  EXPECT_EQ(tarnholm::backend::SftpHostKeyType(session.get()), "ssh-ed25519");
  EXPECT_EQ(tarnholm::backend::SftpHostKeyFingerprint(session.get()),
            FingerprintOfKeyFile(Servers().sshHostKey));
  std::string home;
  // Resolving "." gives the login directory, which must be the canonical served root.
  ASSERT_TRUE(tarnholm::backend::SftpRealPath(session.get(), ".", home, error)) << error.text;
  EXPECT_EQ(home, fs::canonical(Servers().root).string());
}

// Table of failed opens: each must return null, set the expected class, and give a non-empty
// reason.
TEST(SftpOpen, FailuresGiveNullAClassAndAReason) {
  struct Row {
    const char* name;
    std::string host;
    int port;
    std::string password;
    ErrorClass cls;
    // Rows that omit trust accept any key. Only the last two rows change it.
    tarnholm::backend::TrustFn trust = AcceptAnyKey;
  };
  // ClosedPort() runs once, while the array is built.
  const Row rows[] = {
      {"wrong password", "127.0.0.1", Servers().sftpPort, Servers().password + "x", ErrorClass::LoginRefused},
      {"empty password", "127.0.0.1", Servers().sftpPort, "", ErrorClass::LoginRefused},
      {"closed port", "127.0.0.1", ClosedPort(), Servers().password, ErrorClass::Refused},
      {"unknown host", "no-such-host.invalid", Servers().sftpPort, Servers().password, ErrorClass::HostUnknown},
      {"an FTP server on the port", "127.0.0.1", Servers().ftpPort, Servers().password, ErrorClass::WrongProtocol},
      {"host key refused", "127.0.0.1", Servers().sftpPort, Servers().password, ErrorClass::TrustRefused,
       [](const tarnholm::backend::TrustQuestion&) { return false; }},
      {"nobody to ask about the host key", "127.0.0.1", Servers().sftpPort, Servers().password,
       ErrorClass::TrustRefused, nullptr},
  };
  // SCOPED_TRACE labels every failure in this iteration with the row name.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Failure error;
    SftpSession* session = tarnholm::backend::SftpOpen(Login(row.host, row.port, row.password, row.trust), error);
    EXPECT_EQ(session, nullptr);
    // Closed even when non-null, so a failing EXPECT above does not leave the session open.
    tarnholm::backend::SftpClose(session);
    EXPECT_EQ(error.cls, row.cls) << error.text;
    EXPECT_FALSE(error.text.empty());
  }
}

// Counts entries of /proc/self/fd. The iterator's own descriptor is included, but it is counted in
// both measurements alike.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The socket and the one libssh works on must go with the session,
// whichever way the open ended.
TEST(SftpOpen, NoSocketOutlivesItsSession) {
  // A trust function that refuses every key, for the fourth open below.
  const auto refuse = [](const tarnholm::backend::TrustQuestion&) { return false; };
  // Four outcomes per round: a full login, a refused password, an FTP server on the port, and a
  // refused host key.
  const auto openAndClose = [&] {
    Failure error;
    // release() gives the raw pointer to SftpClose, so the deleter does not close the session a
    // second time.
    tarnholm::backend::SftpClose(Connect(Servers().password, error).release());
    tarnholm::backend::SftpClose(tarnholm::backend::SftpOpen(
        Login("127.0.0.1", Servers().sftpPort, Servers().password + "x"), error));
    tarnholm::backend::SftpClose(
        tarnholm::backend::SftpOpen(Login("127.0.0.1", Servers().ftpPort, Servers().password), error));
    tarnholm::backend::SftpClose(
        tarnholm::backend::SftpOpen(Login("127.0.0.1", Servers().sftpPort, Servers().password, refuse), error));
  };
  // Only measured after this warm-up, so descriptors the libraries keep open for good are in the
  // baseline.
  openAndClose();  // libraries open what they keep on first use
  const std::size_t before = OpenDescriptors();
  // Three rounds, so a single leaked descriptor per open shows as a difference of at least three.
  for (int i = 0; i < 3; ++i) openAndClose();
  EXPECT_EQ(OpenDescriptors(), before);
}

// A session whose server hung up closes only what it opened: a descriptor
// that another part of the program got since (here a pipe, which takes the
// lowest free number) stays open.
TEST(SftpOpen, ASessionCutFromItsServerClosesNothingElse) {
  // One session is open here, so every socket whose peer is on the SFTP port belongs to it.
  Failure error;
  SessionPtr session = Connect(Servers().password, error);
  ASSERT_TRUE(session) << error.text;
  // getpeername fails on descriptors that are not connected sockets, such as the iterator's own
  // directory descriptor or a file, so only sockets are matched.
  const auto sessionSockets = [] {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      // Every name in /proc/self/fd is a descriptor number, and directory_iterator lists neither
      // "." nor "..".
      const int fd = std::stoi(entry.path().filename().string());
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
          ntohs(peer.sin_port) == Servers().sftpPort) {
        found.push_back(fd);
      }
    }
    return found;
  };
  const std::vector<int> sockets = sessionSockets();
  ASSERT_FALSE(sockets.empty());
  // shutdown kills the connection but keeps the descriptor numbers allocated, so the session still
  // holds them when the next call fails.
  for (int fd : sockets) ::shutdown(fd, SHUT_RDWR);
  std::string where;
  // The first call after the cut must fail, and this is where the session learns that its server
  // is gone.
  EXPECT_FALSE(tarnholm::backend::SftpRealPath(session.get(), ".", where, error));
  int pipe[2];
  // Made after that failure. If the session had already given up its socket number, the pipe could
  // take it, and closing the number again in reset() would close the pipe.
  ASSERT_EQ(::pipe(pipe), 0);
  session.reset();
  // F_GETFD returns -1 only for a descriptor that is no longer open.
  EXPECT_NE(::fcntl(pipe[0], F_GETFD), -1) << "the pipe's reading end was closed with the session";
  EXPECT_NE(::fcntl(pipe[1], F_GETFD), -1) << "the pipe's writing end was closed with the session";
  ::close(pipe[0]);
  ::close(pipe[1]);
}

// A server that accepts the connection and never says a word must not hang
// the caller: the open fails once the wait for its greeting has passed.
TEST(SftpOpen, SilentServerFailsWithTimeout) {
  // A socket that listens but never accepts. The kernel still completes the handshake from its
  // backlog, so the client connects and then waits for a greeting that never comes.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  Failure error;
  SftpSession* session =
      tarnholm::backend::SftpOpen(Login("127.0.0.1", ntohs(addr.sin_port), Servers().password), error);
  ::close(fd);
  EXPECT_EQ(session, nullptr);
  tarnholm::backend::SftpClose(session);
  // The class must be Timeout, not Refused or WrongProtocol.
  EXPECT_EQ(error.cls, ErrorClass::Timeout) << error.text;
}

// One entry of each kind the listing distinguishes, with modification times chosen to exercise
// both winter and summer offsets and a time that cannot be represented.
TEST_F(SftpTest, ListGivesSizesTypesAndLocalDates) {
  // The zone is fixed so that the expected local fields are known: CET/CEST.
  const std::string oldTz = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();

  const fs::path dir = work_.local;
  WriteFile(dir / "winter.txt", "abc");
  WriteFile(dir / "summer.bin", RandomBytes(70000, 1));
  WriteFile(dir / "late.txt", "x");
  fs::create_directory(dir / "sub");
  WriteFile(dir / "sub" / "inner", "12345");
  // Relative targets, resolved against `dir`: a link to a directory, a link to a file, and one to
  // nothing.
  fs::create_symlink("sub", dir / "to-sub");
  fs::create_symlink("winter.txt", dir / "to-file");
  fs::create_symlink("nowhere", dir / "dangling");
  ::mkfifo((dir / "pipe").c_str(), 0644);
  // 2018-12-24 17:30:00 UTC is 18:30 in CET; 2018-07-01 10:00:00 UTC is 12:00
  // in CEST; 2038-01-19 03:14:07 UTC is 04:14:07 local, past the last date.
  const struct {
    const char* name;
    std::time_t utc;
  } times[] = {{"winter.txt", 1545672600}, {"summer.bin", 1530439200}, {"late.txt", 2147483647}};
  for (const auto& t : times) {
    // Access and modification times are both set to the same value.
    const timespec stamps[2] = {{t.utc, 0}, {t.utc, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / t.name).c_str(), stamps, 0), 0);
  }
  // Every entry, including the file inside sub, is handed to the server user so the server can
  // stat it.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) GiveToServerUser(entry.path());

  std::vector<DirEntry> entries;
  Failure error;
  // Run while the fixed zone is in force. The zone is restored before the ASSERT, so a failed list
  // cannot leave the changed TZ for later tests.
  const bool ok = tarnholm::backend::SftpList(S(), remote_, entries, error);
  ::setenv("TZ", oldTz.c_str(), 1);
  // An empty saved value means TZ was unset, so it is removed again rather than left set to "".
  if (oldTz.empty()) ::unsetenv("TZ");
  ::tzset();
  ASSERT_TRUE(ok) << error.text;

  // Dates are local seconds. For winter.txt, 1545672600 plus 3600 for CET is 1545676200. For
  // summer.bin, 1530439200 plus 7200 for CEST is 1530446400. For late.txt, 2147483647 plus 3600
  // would be 2147487247, past 2^31-1, and the list gives -1.
  const struct {
    const char* name;
    EntryType type;
    // -2 marks an unchecked field, because -1 is a real reported value, as late.txt's date shows.
    int64_t size;  // -2: not checked
    int64_t date;  // -2: not checked
  } expected[] = {
      {".", EntryType::Directory, -2, -2},
      {"..", EntryType::Directory, -2, -2},
      {"winter.txt", EntryType::File, 3, 1545676200},
      {"summer.bin", EntryType::File, 70000, 1530446400},
      {"late.txt", EntryType::File, 1, -1},
      {"sub", EntryType::Directory, -2, -2},
      {"to-sub", EntryType::Directory, -2, -2},
      {"to-file", EntryType::File, 3, 1545676200},  // the target's attributes
      {"dangling", EntryType::File, -2, -2},
      {"pipe", EntryType::Other, -2, -2},
  };
  // Exactly these ten names, including "." and "..". The file inside sub is not listed, because
  // the listing does not descend into directories.
  EXPECT_EQ(entries.size(), std::size(expected));
  for (const auto& row : expected) {
    SCOPED_TRACE(row.name);
    // An ASSERT inside the loop ends the whole test at the first missing name.
    const DirEntry* entry = Find(entries, row.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->type, row.type);
    if (row.size != -2) {
      EXPECT_EQ(entry->size, row.size);
    }
    if (row.date != -2) {
      EXPECT_EQ(entry->date, row.date);
    }
  }
}

TEST_F(SftpTest, ListOfAMissingDirectoryFails) {
  // Pre-filled with one entry, to show that a failed list clears its output.
  std::vector<DirEntry> entries{DirEntry{}};
  Failure error;
  EXPECT_FALSE(tarnholm::backend::SftpList(S(), remote_ + "/missing", entries, error));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(error.text.empty());
}

TEST_F(SftpTest, SparseFileAboveFourGibIsListedWithItsExactSize) {
  // 5 << 30 is 5368709120, above 2^32 (4294967296). A size kept in 32 bits would read back as
  // 1073741824.
  const int64_t size = int64_t{5} << 30;
  const fs::path file = fs::path(work_.local) / "sparse.bin";
  WriteFile(file, "");
  // Extending an empty file makes it sparse, so no 5 GiB are written to disk.
  fs::resize_file(file, static_cast<uintmax_t>(size));
  GiveToServerUser(file.string());
  std::vector<DirEntry> entries;
  Failure error;
  ASSERT_TRUE(tarnholm::backend::SftpList(S(), remote_, entries, error)) << error.text;
  const DirEntry* entry = Find(entries, "sparse.bin");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->size, size);
  EXPECT_EQ(entry->type, EntryType::File);
}

// Each call is checked on disk, so the backend's own answers are never the only evidence.
TEST_F(SftpTest, DirectoryAndFileOperationsChangeTheServer) {
  using namespace tarnholm::backend;
  const fs::path disk = work_.local;
  Failure error;
  ASSERT_TRUE(SftpMakeDirectory(S(), remote_ + "/made", error)) << error.text;
  EXPECT_TRUE(fs::is_directory(disk / "made"));
  EXPECT_TRUE(SftpIsDirectory(S(), remote_ + "/made", error)) << error.text;

  ASSERT_TRUE(SftpRename(S(), remote_ + "/made", remote_ + "/renamed", error)) << error.text;
  EXPECT_FALSE(fs::exists(disk / "made"));
  EXPECT_TRUE(fs::is_directory(disk / "renamed"));

  // Written locally and given to the server user, so the server sees a file it owns.
  WriteFile(disk / "renamed" / "f.txt", "data");
  GiveToServerUser((disk / "renamed" / "f.txt").string());
  EXPECT_FALSE(SftpIsDirectory(S(), remote_ + "/renamed/f.txt", error));
  // The directory still holds f.txt, so the removal must fail.
  EXPECT_FALSE(SftpRemoveDirectory(S(), remote_ + "/renamed", error)) << "not empty";
  // Renames across directories, from inside renamed up to the work directory.
  ASSERT_TRUE(SftpRename(S(), remote_ + "/renamed/f.txt", remote_ + "/g.txt", error)) << error.text;
  EXPECT_EQ(ReadFile(disk / "g.txt"), "data");
  ASSERT_TRUE(SftpRemoveFile(S(), remote_ + "/g.txt", error)) << error.text;
  EXPECT_FALSE(fs::exists(disk / "g.txt"));
  ASSERT_TRUE(SftpRemoveDirectory(S(), remote_ + "/renamed", error)) << error.text;
  EXPECT_FALSE(fs::exists(disk / "renamed"));
}

// The same missing path goes through every operation that takes one path. Each must fail as
// NotFound and name the path in its text.
TEST_F(SftpTest, OperationsOnMissingPathsFailAsNotFound) {
  using namespace tarnholm::backend;
  const std::string missing = remote_ + "/missing";
  struct Row {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    bool (*call)(SftpSession*, const std::string&, Failure&);
  };
  const Row rows[] = {
      {"is directory", [](SftpSession* s, const std::string& p, Failure& e) {
         return SftpIsDirectory(s, p, e);
       }},
      {"make directory in missing parent", [](SftpSession* s, const std::string& p, Failure& e) {
         // The parent is what is missing here, and the error must still be NotFound.
         return SftpMakeDirectory(s, p + "/child", e);
       }},
      {"remove directory", [](SftpSession* s, const std::string& p, Failure& e) {
         return SftpRemoveDirectory(s, p, e);
       }},
      {"remove file", [](SftpSession* s, const std::string& p, Failure& e) {
         return SftpRemoveFile(s, p, e);
       }},
      {"rename", [](SftpSession* s, const std::string& p, Failure& e) {
         return SftpRename(s, p, p + "-new", e);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Failure error;
    EXPECT_FALSE(row.call(S(), missing, error));
    // The text must contain the path's last component, so a user can tell which path failed.
    EXPECT_NE(error.text.find("missing"), std::string::npos) << error.text;
    EXPECT_EQ(error.cls, ErrorClass::NotFound) << error.text;
  }
  // The session stays usable after the failures.
  std::string home;
  // A fresh Failure, so this check does not depend on the state left by the loop.
  Failure error;
  EXPECT_TRUE(SftpRealPath(S(), ".", home, error)) << error.text;
}

// Bytes gathered by a receive.
struct Sink {
  std::string bytes;
  // Captures this, so the Sink must outlive the transfer. It always returns true, which means
  // every block is accepted.
  tarnholm::backend::WriteFn Fn() {
    return [this](const char* data, int64_t length) {
      bytes.append(data, static_cast<size_t>(length));
      return true;
    };
  }
};

// Bytes handed out by a send, in pieces of at most `piece` to show that
// short reads are gathered into whole writes.
tarnholm::backend::ReadFn Source(const std::string& bytes, size_t& at, int64_t piece) {
  // Holds `bytes` and `at` by reference, so both must outlive the call, and `at` must be reset
  // before the same bytes are sent again. Returns 0 once the bytes are used up.
  return [&bytes, &at, piece](char* buffer, int64_t capacity) -> int64_t {
    // Each read gives the smallest of the capacity, the piece size and what remains. With capacity
    // 32768 and piece 1000, every read gives 1000. at never passes bytes.size(), so the
    // subtraction cannot wrap.
    const size_t n = std::min({static_cast<size_t>(capacity), static_cast<size_t>(piece), bytes.size() - at});
    std::copy_n(bytes.data() + at, n, buffer);
    at += n;
    return static_cast<int64_t>(n);
  };
}

TEST_F(SftpTest, StaleAnswersOfAStoppedReceiveDoNotReachTheNextOne) {
  using namespace tarnholm::backend;
  // 1048581 bytes, so many read requests are outstanding when the first receive is refused.
  const std::string bytes = RandomBytes((1 << 20) + 5, 7);
  WriteFile(fs::path(work_.local) / "big.bin", bytes);
  GiveToServerUser(work_.local + "/big.bin");
  Failure error;
  // Refused after the first block, with fifteen more requests in flight.
  int calls = 0;
  // The callback accepts its first call and refuses the second, because calls becomes 2 and 2 < 2
  // is false.
  EXPECT_FALSE(SftpReceive(S(), remote_ + "/big.bin", 0, [&](const char*, int64_t) { return ++calls < 2; }, {},
                           error));
  EXPECT_EQ(error.cls, ErrorClass::Callback);
  Sink whole;
  // Same session, same file. Any reply left over from the stopped receive would show as wrong or
  // shifted bytes here.
  ASSERT_TRUE(SftpReceive(S(), remote_ + "/big.bin", 0, whole.Fn(), {}, error)) << error.text;
  EXPECT_EQ(whole.bytes, bytes);
}

TEST_F(SftpTest, SendModesAndShortReads) {
  using namespace tarnholm::backend;
  // 614403 bytes, sent in reads of 1000 bytes with the size announced.
  const std::string bytes = RandomBytes(600 * 1024 + 3, 9);
  const std::string target = remote_ + "/sent.bin";
  Failure error;
  size_t at = 0;
  ASSERT_TRUE(SftpSend(S(), Source(bytes, at, 1000), static_cast<int64_t>(bytes.size()), target, 0,
                       SendMode::Truncate, {}, error))
      << error.text;
  EXPECT_EQ(ReadFile(fs::path(work_.local) / "sent.bin"), bytes);

  // A new name must be new.
  at = 0;
  // Size -1 leaves the length unannounced. The target already exists, so CreateNew must fail and
  // leave it byte for byte as it was.
  EXPECT_FALSE(SftpSend(S(), Source(bytes, at, 1 << 20), -1, target, 0, SendMode::CreateNew, {}, error));
  EXPECT_EQ(ReadFile(fs::path(work_.local) / "sent.bin"), bytes);

  // Appending checks what the server holds first.
  at = 0;
  // The server holds 614403 bytes but the offset claims 5, so the append is refused before
  // anything is written.
  EXPECT_FALSE(SftpSend(S(), Source(bytes, at, 1 << 20), -1, target, 5, SendMode::Append, {}, error));
  EXPECT_EQ(ReadFile(fs::path(work_.local) / "sent.bin"), bytes);
}

}  // namespace
