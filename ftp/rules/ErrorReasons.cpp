/*
 * Turns the backend's error classes, local errno values and certificate reason codes into German
 * sentences for the user, and appends such a reason to a message. Each conversion is a single
 * switch. When there is nothing worth saying, the result is an empty string, and WithReason then
 * leaves the message unchanged.
 */
#include "ftp/rules/ErrorReasons.h"

#include <cerrno>

#include "ftp/rules/ErrorClasses.h"

namespace {

// Per this switch, protocol 2 is SFTP and 3 is FTPS; every other value is shown as FTP.
QString ProtocolName(int protocol) {
  switch (protocol) {
    case 2: return QStringLiteral("SFTP");
    case 3: return QStringLiteral("FTPS");
    default: return QStringLiteral("FTP");
  }
}

}  // namespace

QString ReasonForErrorClass(int64_t errorClass, int protocol) {
  switch (errorClass) {
    case kFtpErrorLoginRefused: return QStringLiteral("Der Server hat Benutzername oder Passwort abgelehnt.");
    case kFtpErrorHostUnknown: return QStringLiteral("Der Servername ist unbekannt.");
    case kFtpErrorRefused:
      return QStringLiteral("Der Server ist nicht erreichbar oder nimmt auf diesem Port keine Verbindung an.");
    case kFtpErrorTimeout: return QStringLiteral("Der Server hat nicht rechtzeitig geantwortet.");
    case kFtpErrorWrongProtocol:
      // The sentence names the protocol that was tried on the port, such as "kein SFTP-Server".
      return QStringLiteral("Auf diesem Port antwortet kein %1-Server.").arg(ProtocolName(protocol));
    case kFtpErrorTrustRefused:
      // An SFTP server proves itself with a key, the others with a certificate, so the wording
      // follows the protocol.
      return protocol == 2 ? QStringLiteral("Der Schlüssel des Servers wurde nicht angenommen.")
                           : QStringLiteral("Das Zertifikat des Servers wurde nicht angenommen.");
    case kFtpErrorNotFound: return QStringLiteral("Die Datei oder das Verzeichnis gibt es auf dem Server nicht.");
    case kFtpErrorPermission: return QStringLiteral("Der Server verweigert den Zugriff (keine Berechtigung).");
    case kFtpErrorDiskFull: return QStringLiteral("Auf dem Server ist kein Platz mehr frei.");
    case kFtpErrorConnectionLost: return QStringLiteral("Die Verbindung zum Server ist abgebrochen.");
    case kFtpErrorListingTooLarge:
      return QStringLiteral("Das Verzeichnis ist zu groß (mehr als 1.000.000 Einträge oder 256 MiB).");
    case kFtpErrorCallback: return QStringLiteral("Die Datei auf diesem PC konnte nicht gelesen oder geschrieben werden.");
    case kFtpErrorReplaceRefused:
      return QStringLiteral("Der Server hat das Ersetzen der vorhandenen Datei verweigert; sie ist unverändert.");
    case kFtpErrorKeyRefused: return QStringLiteral("Der Server hat keinen der angebotenen SSH-Schlüssel angenommen.");
    case kFtpErrorNoKey:
      return QStringLiteral("Der Server nimmt nur SSH-Schlüssel an, aber es wurde keiner gefunden "
                            "(weder im SSH-Agenten noch im Profil noch in ~/.ssh).");
    case kFtpErrorPassphraseWrong: return QStringLiteral("Die Passphrase des SSH-Schlüssels war dreimal falsch.");
    case kFtpErrorKeyUnreadable:
      return QStringLiteral("Die SSH-Schlüsseldatei fehlt oder hat ein Format, das nicht gelesen werden kann "
                            "(lesbar sind das OpenSSH- und das PEM-Format).");
    case kFtpErrorKeyPutty:
      return QStringLiteral("Die SSH-Schlüsseldatei ist im PuTTY-Format (.ppk), das nicht gelesen werden kann. "
                            "Wandeln Sie sie in das OpenSSH-Format um, z. B. mit "
                            "„puttygen schluessel.ppk -O private-openssh -o schluessel“.");
    case kFtpErrorAgentUnreachable:
      return QStringLiteral("Der SSH-Agent (SSH_AUTH_SOCK) ist nicht erreichbar, und es wurde kein anderer "
                            "Schlüssel gefunden.");
    case kFtpErrorMethodUnsupported:
      return QStringLiteral("Der Server verlangt eine Anmeldeart, die dieses Programm nicht beherrscht "
                            "(es kann: SSH-Schlüssel, Passwort und Rückfragen des Servers).");
    case kFtpErrorOther: return QStringLiteral("Der Server hat einen Fehler gemeldet.");
    // kFtpErrorUnsupported has no case of its own either, so it also lands here and gives an empty
    // reason.
    default: return QString();  // none, unknown, cancelled
  }
}

QString ReasonForLocalError(int error) {
  switch (error) {
    // Disk full and quota exceeded get the same sentence, since to the user both mean the same
    // thing.
    case ENOSPC:
    case EDQUOT: return QStringLiteral("Auf dem Datenträger dieses PCs ist kein Platz mehr frei.");
    case EACCES:
    case EPERM:
    case EROFS: return QStringLiteral("Auf diesem PC fehlt die Berechtigung dafür.");
    case ENOENT: return QStringLiteral("Die Datei oder das Verzeichnis gibt es auf diesem PC nicht.");
    case EISDIR: return QStringLiteral("Dort liegt ein Verzeichnis dieses Namens.");
    // An errno of 0 means nothing failed, so the reason is empty and WithReason adds no line.
    case 0: return QString();
    // Any errno not listed above gets the general read/write sentence.
    default: return QStringLiteral("Die Datei auf diesem PC konnte nicht gelesen oder geschrieben werden.");
  }
}

QString WithReason(const QString& text, const QString& reason) {
  // For example, a message with the reason "Kein Platz" becomes two lines, while an empty reason
  // leaves the message exactly as it was.
  return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

QString CertificateReasonText(int64_t reasonCode) {
  switch (reasonCode) {
    case 1: return QStringLiteral("Das Zertifikat ist selbst signiert.");
    case 2: return QStringLiteral("Der Aussteller des Zertifikats ist unbekannt.");
    case 3: return QStringLiteral("Das Zertifikat ist abgelaufen.");
    case 4: return QStringLiteral("Das Zertifikat ist noch nicht gültig.");
    case 5: return QStringLiteral("Das Zertifikat ist für einen anderen Servernamen ausgestellt.");
    // Code 0, negative codes and anything above 5 all give the "could not be checked" sentence.
    default: return QStringLiteral("Das Zertifikat konnte nicht geprüft werden.");
  }
}
