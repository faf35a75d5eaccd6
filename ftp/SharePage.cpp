/*
 * Puts the decrypt page on the server and hands out links to it for encrypted files. The page's
 * menu item is found among the server menu's actions by its data value and made visible only while
 * SharePageOffered holds. UploadSharePage writes the page to a temporary file and queues an
 * upload. Only after a complete upload does it record the folder and prefix in the state, which
 * SharePageFolder and so OfferShareLink read later.
 */
#include "ftp/SharePage.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTemporaryFile>
#include <memory>

#include "ftp/FtpLibrary.h"
#include "ftp/FtpSession.h"
#include "ftp/ServerList.h"
#include "ftp/ServerNames.h"
#include "ftp/ShareLink.h"
#include "ftp/TransferCommand.h"
#include "share/SharePageFile.h"
#include "state/StatusLog.h"
#include "ui/MessageBox.h"

namespace {

// The data value that marks the page's item among the server menu's actions.
constexpr int kSharePageItem = 5;

// Encryption on and a key text that is not marked invalid.
bool HasUsableKey(const AppState& state) { return state.useCipher != 0 && !state.keyTextInvalid; }

}  // namespace

bool SharePageOffered(const AppState& state) { return HasUsableKey(state) && !state.dnLdFolder.isEmpty(); }

void ShowSharePageItem(AppState& state) {
  if (state.menus.server == nullptr) return;
  for (QAction* action : state.menus.server->actions()) {
    if (!action->isSeparator() && action->data().toInt() == kSharePageItem) action->setVisible(SharePageOffered(state));
  }
}

QString SharePageFolder(const AppState& state) {
  for (const ServerEntry& row : ServerRowRecords(state)) {
    // A file row with the page's name in the shown folder wins over any remembered folder.
    if (row.kind == kFileRow && row.name == kSharePageName) return state.hostFolder;
  }
  // The remembered folder counts only under the prefix it was uploaded with; after the prefix
  // changes, "/" is used.
  if (!state.sharePageFolder.isEmpty() && state.sharePagePrefix == state.dnLdFolder) return state.sharePageFolder;
  return QStringLiteral("/");
}

void UploadSharePage(AppState& state) {
  if (!SharePageOffered(state) || RefuseWhileBusy(state) || state.connection == 0 || !FtpLibraryAvailable(state))
    return;
  const QString answer = ShowInputBox({QStringLiteral("Entschlüsselungsseite hochladen"),
                                       QStringLiteral("In dieses Server-Verzeichnis:"), state.hostFolder});
  // A blank folder cancels the upload.
  if (answer.trimmed().isEmpty()) return;
  const QString folder = NormalizeServerFolder(answer.trimmed());

  const QByteArray page = SharePageBytes();
  // Held by shared_ptr so it outlives this function inside the completion callback; QTemporaryFile
  // fills in the XXXXXX with a unique part.
  auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tarnholm-share-XXXXXX.html"));
  // An empty page or a short or failed write shows the staging error and starts nothing.
  if (page.isEmpty() || !file->open() || file->write(page) != page.size() || !file->flush()) {
    ShowInfo(state.main.window, QStringLiteral("Fehler:"), kStagingUnwritable);
    return;
  }
  TransferItem item;
  item.source = file->fileName();
  item.target = folder + kSharePageName;
  // The bare name for the shown folder, the full target path for another.
  item.name = folder == state.hostFolder ? kSharePageName : item.target;
  item.size = page.size();
  item.encrypted = false;  // the page is for browsers; it holds no secret
  item.replaces = true;    // an older copy stays until the new one is complete
  // Taken now, so the page is remembered under the prefix it was uploaded with.
  const QString prefix = state.dnLdFolder;
  AppState* owner = &state;
  StartTransfer(state, TransferDirection::Upload, {item}, [owner, file, folder, prefix](bool complete) {
    // The temporary file goes in every case; the folder is remembered only when complete.
    file->remove();
    if (!complete) return;
    owner->sharePagePrefix = prefix;
    owner->sharePageFolder = folder;
    AppendStatusMessage(*owner, QStringLiteral("Entschlüsselungsseite erreichbar unter ") +
                                    DownloadLink(prefix, folder, kSharePageName));
  });
}

QString OfferShareLink(AppState& state, const QString& name, const QString& plainLink) {
  if (!IsEncryptedFileName(name) || !SharePageOffered(state)) return plainLink;
  // Asked again whenever the cipher code differs from the agreed one, as after a key change; a No
  // leaves the agreement unchanged, so the next link asks again.
  if (state.shareKeyAgreed.isEmpty() || state.shareKeyAgreed != state.cipherCode) {
    if (!AskYesNo(state.main.window, QStringLiteral("Frage:"), kShareLinkQuestion, BoxIcon::Question, true))
      return plainLink;
    state.shareKeyAgreed = state.cipherCode;
  }
  return ShareLink(state.dnLdFolder, SharePageFolder(state), state.hostFolder, name, state.keyMaterial);
}
