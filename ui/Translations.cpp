/*
 * Installs Qt's German qtbase translations once per application and returns whether they are
 * installed.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallGermanQtTranslations() {
  static QTranslator* translator = nullptr;
  // After one success the static pointer stays set, so later calls return true without loading
  // again.
  if (translator != nullptr) return true;
  auto* loaded = new QTranslator(QCoreApplication::instance());
  if (!loaded->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // A failed load leaves the pointer null, so a later call tries again.
    delete loaded;
    return false;
  }
  QCoreApplication::installTranslator(loaded);
  translator = loaded;
  return true;
}
