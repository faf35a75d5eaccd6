/*
 * Fixed German texts the window shows when a transfer run fails, one for each step that can go
 * wrong. They cover a source under the 16-byte minimum for encryption or decryption, an unreadable
 * source, a failed encryption or decryption, and an unwritable temporary file. They also cover a
 * failed send or receive, a failed copy of the temporary file and an unwritable target.
 */
#pragma once
// The messages of a transfer run that failed, as the window shows them.

#include <QString>

// Messages of a failed run.
inline const QString kUploadTooShort =
    QStringLiteral("Die Mindestgröße bei der Verschlüsselung einer Quelldatei beträgt 16 Byte.");
inline const QString kSourceUnreadable = QStringLiteral("Die Quelldatei konnte nicht geöffnet werden.");
inline const QString kEncryptFailed = QStringLiteral("Eine Datei konnte nicht verschlüsselt werden.");
inline const QString kStagingUnwritable = QStringLiteral("Die temporäre Datei konnte nicht erstellt werden.");
inline const QString kSendFailed = QStringLiteral("Die Datei konnte nicht hochgeladen werden.");
inline const QString kDownloadTooShort =
    QStringLiteral("Die Mindestgröße bei der Entschlüsselung einer Quelldatei beträgt 16 Byte.");
inline const QString kReceiveFailed = QStringLiteral("Die Datei konnte nicht heruntergeladen werden.");
inline const QString kDecryptFailed = QStringLiteral("Die temporäre Datei konnte nicht entschlüsselt werden.");
inline const QString kCopyFailed = QStringLiteral("Die temporäre Datei konnte nicht kopiert werden.");
inline const QString kTargetUnwritable = QStringLiteral("Die Zieldatei konnte nicht geschrieben werden.");
