// The question that asks whether to trust a server: its words, and what of
// the server's own text reaches the box.

#include <gtest/gtest.h>

#include "ftp/ServerQuestions.h"

namespace {

TEST(TrustQuestion, TheBoxGivesTheReasonInGermanAndServerTextPlain) {
  TarnholmTrustQuestion q{};
  q.host = u"ftp.example";
  q.port = 990;
  q.kind = 1;
  q.fingerprint = u"AB:CD";
  q.publicKey = u"";
  // The subject ends in U+202E, a Unicode format character, so the test can check how text that
  // comes from the server is cleaned before it is shown.
  q.subject = u"CN=ftp.example\u202E";
  q.issuer = u"CN=Eigene CA";
  q.validFrom = u"2026-01-01 00:00:00 UTC";
  q.validUntil = u"2027-01-01 00:00:00 UTC";
  q.reason = u"self-signed certificate";
  q.reasonCode = 1;

  // State Unknown with no earlier fingerprint gives the plain question. Reason code 1 appears as
  // the program's German text, and the server's English reason string is dropped.
  const MessageBoxRequest asked = TrustQuestionBox(q, TrustState::Unknown, QString());
  EXPECT_EQ(asked.title, QStringLiteral("Frage:"));
  EXPECT_EQ(asked.buttons, BoxButtons::YesNo);
  EXPECT_TRUE(asked.text.contains(QStringLiteral("\r\nGrund: Das Zertifikat ist selbst signiert.")))
      << asked.text.toStdString();
  EXPECT_FALSE(asked.text.contains(QStringLiteral("self-signed")));
  EXPECT_TRUE(asked.text.contains(QStringLiteral("Server: ftp.example:990")));
  EXPECT_TRUE(asked.text.contains(QStringLiteral("Inhaber: CN=ftp.example?"))) << "a format character is replaced";

  // State Changed, together with the remembered fingerprint, turns the box into a warning with No
  // as the default. It lists the old fingerprint before the new one.
  const MessageBoxRequest warned = TrustQuestionBox(q, TrustState::Changed, QStringLiteral("AB:CE"));
  EXPECT_EQ(warned.title, QStringLiteral("Achtung:"));
  EXPECT_TRUE(warned.defaultNo);
  EXPECT_TRUE(warned.text.contains(QStringLiteral("Bisheriger Fingerabdruck: AB:CE\r\nNeuer Fingerabdruck: AB:CD")));
}

}  // namespace
