/*
 * Handles the login side of a connection: resolving a key file path, getting the password, and
 * passing the backend's login questions to an input box. ForwardAskQuestion runs on the worker. It
 * copies the question and posts a box to the job context, then waits on a condition variable,
 * checking for cancellation every 50 ms. When the answer fits, it copies it into the backend's
 * buffer. Secrets are overwritten with OPENSSL_cleanse before their memory is released.
 */
#include "ftp/Login.h"

#include <openssl/crypto.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "ftp/FtpSession.h"

namespace {

constexpr int kPassphraseTries = 3;  // as the backend asks them

// A null pointer gives an empty string.
QString Text(const char16_t* text) { return text != nullptr ? QString::fromUtf16(text) : QString(); }

// Overwrites a secret before its memory is given back.
void Wipe(QString& text) {
  // Detaching first means the cleansing hits this string's own buffer, not one shared with other
  // QString copies.
  text.detach();
  OPENSSL_cleanse(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
  text.clear();
}

// The question with texts of its own: the worker may give up waiting before
// the box is answered.
struct AskCopy {
  TarnholmAskQuestion q{};
  std::u16string texts[4];
};

std::shared_ptr<AskCopy> CopyAsk(const TarnholmAskQuestion& in) {
  auto copy = std::make_shared<AskCopy>();
  copy->q = in;
  // Each of the four text pointers is moved to the copy's own u16string, with null turned into "";
  // the copy then outlives the caller's memory.
  const char16_t** fields[] = {&copy->q.keyFile, &copy->q.name, &copy->q.instruction, &copy->q.prompt};
  for (int i = 0; i < 4; ++i) {
    copy->texts[i] = *fields[i] != nullptr ? *fields[i] : u"";
    *fields[i] = copy->texts[i].c_str();
  }
  return copy;
}

// Shared by the waiting worker and the posted box; `done`, under the mutex, says when `answer` is
// set.
struct PendingText {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  QString answer;
};

}  // namespace

QString ResolveKeyFile(const QString& stored, const QString& folder) {
  const QString path = stored.trimmed();
  // An empty or blank value gives an empty path.
  if (path.isEmpty()) return QString();
  if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
    // For example, "~/.ssh/id" becomes the home folder plus "/.ssh/id"; any other relative path is
    // resolved against `folder`.
    return QDir::cleanPath(QDir::homePath() + path.mid(1));
  }
  return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

bool PasswordForConnect(AppState& state, QString& password) {
  if (state.askPass == 0) {
    password = state.hostPass;
    return true;
  }
  // The password is asked once and kept for the session; an empty answer counts as cancel and
  // returns false.
  if (state.sessionPass.isEmpty()) {
    InputBoxRequest box;
    box.title = QStringLiteral("Passwort");
    box.prompt = QStringLiteral("Passwort für %1 auf %2:").arg(state.hostUser, state.hostUrl);
    box.masked = true;
    state.sessionPass = ShowInputBox(box);
    if (state.sessionPass.isEmpty()) return false;
  }
  password = state.sessionPass;
  return true;
}

void ForgetSessionPassword(AppState& state) { Wipe(state.sessionPass); }

InputBoxRequest LoginQuestionBox(const TarnholmAskQuestion& q) {
  InputBoxRequest box;
  box.masked = true;
  if (q.kind == 1) {
    const QString file = QFileInfo(Text(q.keyFile)).fileName();
    box.title = QStringLiteral("Passphrase");
    // Attempt 1 or below gets the plain prompt; later attempts also say that the previous
    // passphrase was wrong.
    box.prompt = q.attempt <= 1
                     ? QStringLiteral("Passphrase für den Schlüssel „%1“:").arg(file)
                     : QStringLiteral("Die Passphrase war falsch. Passphrase für „%1“ (Versuch %2 von %3):")
                           .arg(file)
                           .arg(q.attempt)
                           .arg(kPassphraseTries);
    return box;
  }
  const QString name = Text(q.name).trimmed();
  const QString instruction = Text(q.instruction).trimmed();
  box.title = name.isEmpty() ? QStringLiteral("Anmeldung am Server") : name;
  box.prompt = instruction.isEmpty() ? Text(q.prompt) : instruction + QLatin1Char('\n') + Text(q.prompt);
  // The box is masked when the server does not ask for echo.
  box.masked = q.echo == 0;
  return box;
}

int ForwardAskQuestion(void* user, const TarnholmAskQuestion* question, char16_t* answer, int64_t capacity) {
  auto* session = static_cast<FtpSession*>(user);
  const JobContext* ctx = session != nullptr ? session->running.load() : nullptr;
  // Without a running job or with unusable arguments it answers 0 without asking.
  if (ctx == nullptr || question == nullptr || answer == nullptr || capacity < 1) return 0;
  const std::shared_ptr<AskCopy> copy = CopyAsk(*question);
  const auto pending = std::make_shared<PendingText>();
  ctx->post([copy, pending] {
    QString text = ShowInputBox(LoginQuestionBox(copy->q));
    std::lock_guard lock(pending->mutex);
    pending->answer = text;
    Wipe(text);
    pending->done = true;
    pending->answered.notify_all();
  });
  std::unique_lock lock(pending->mutex);
  while (!pending->done) {
    // On cancel it returns while the box may still be open; the posted lambda holds its own
    // reference to `pending`, so its later write goes to live memory.
    if (ctx->Cancelled()) return 0;
    pending->answered.wait_for(lock, std::chrono::milliseconds(50));
  }
  // There must be room for the terminator: with capacity 8, up to 7 characters fit. An empty
  // answer gives 0.
  const bool fits = !pending->answer.isEmpty() && pending->answer.size() < capacity;
  if (fits) {
    std::copy_n(reinterpret_cast<const char16_t*>(pending->answer.utf16()), pending->answer.size(), answer);
    answer[pending->answer.size()] = u'\0';
  }
  Wipe(pending->answer);
  return fits ? 1 : 0;
}
