// The sound files: fetched over HTTPS when missing, only those, whatever the status; a
// transport failure stops the show handler and is not retried for the file it left behind.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>

#include "tests/peers/Certificates.h"
#include "tests/signin/SignInFixture.h"

namespace {

using testsupport::ModalScript;

QStringList requestedPaths(const peers::HttpPeer& peer) {
    QStringList out;
    for (const peers::RecordedRequest& r : peer.requests())
        out << QString::fromUtf8(r.method + ' ' + r.target);
    return out;
}

TEST_F(SignInTest, MissingSoundFilesAreFetchedInOrder) {
    ModalScript script;
    openLogin(script, [](TmLogin* d) { d->close(); });
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
    EXPECT_EQ(requestedPaths(*sounds_),
              (QStringList{"GET /vyrSounds/beepERR.mp3", "GET /vyrSounds/beepOK.mp3",
                           "GET /vyrSounds/beepGata.mp3"}));
    for (const QString& name : TmLogin::soundFiles())
        EXPECT_EQ(readFile(homeFile(name)), "ID3 " + name.toUtf8());

    // Shown again: everything is there, nothing is asked.
    sounds_->clearRequests();
    openLogin(script, [](TmLogin* d) { d->close(); });
    EXPECT_TRUE(sounds_->requests().isEmpty());
}

TEST_F(SignInTest, OnlyTheMissingSoundFileIsRequested) {
    writeFile(homeFile("beepERR.mp3"), "local ERR");
    writeFile(homeFile("beepGata.mp3"), "local Gata");
    ModalScript script;
    openLogin(script, [](TmLogin* d) { d->close(); });
    EXPECT_EQ(requestedPaths(*sounds_), QStringList{"GET /vyrSounds/beepOK.mp3"});
    EXPECT_EQ(readFile(homeFile("beepERR.mp3")), "local ERR");
    EXPECT_EQ(readFile(homeFile("beepOK.mp3")), "ID3 beepOK.mp3");
    EXPECT_EQ(readFile(homeFile("beepGata.mp3")), "local Gata");
}

TEST_F(SignInTest, ErrorStatusStoresTheAnswer) {
    sounds_->answer("/vyrSounds/beepOK.mp3", peers::Answer(404, "<h1>nu exista</h1>", "text/html"));
    writeRememberedLogin(kCompany, "ion");
    ModalScript script;
    openLogin(script, [](TmLogin* d) {
        EXPECT_EQ(d->Edit1->text(), kCompany);  // the show handler went on
        d->close();
    });
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
    EXPECT_EQ(readFile(homeFile("beepOK.mp3")), "<h1>nu exista</h1>");
    EXPECT_EQ(readFile(homeFile("beepGata.mp3")), "ID3 beepGata.mp3");
}

struct TransportCase {
    const char* name;
    peers::HttpPeer::Scheme scheme;  // of the peer that fails
    bool stopPeer;                   // nothing listens on its port
    int dripMs;                      // >0: answers a byte at a time, this far apart
    const char* reason;              // how the message goes on after the server and host
};

void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.name; }

class SoundTransportError : public SignInTest,
                            public ::testing::WithParamInterface<TransportCase> {};

TEST_P(SoundTransportError, StopsTheShowAndIsNotRetried) {
    peers::HttpPeer failing(GetParam().scheme);
    for (const QString& name : TmLogin::soundFiles())
        failing.answer(("/vyrSounds/" + name).toUtf8(),
                       peers::Answer(200, QByteArray(100, 'x')).dripping(GetParam().dripMs));
    env_.set("WKALVO_SOUNDS_HOST", failing.hostAndPort());
    env_.set("WKALVO_SOUNDS_TIMEOUT_MS", "1000");  // the limit of the setting, made short
    if (GetParam().stopPeer) failing.stop();
    writeRememberedLogin(kCompany, "ion");

    ModalScript script;
    openLogin(script, [](TmLogin* d) {
        // The remembered login was not loaded.
        EXPECT_EQ(d->Edit1->text(), "");
        EXPECT_EQ(d->Edit2->text(), "");
        d->close();
    });
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors()[0].startsWith("Serverul de fisiere de sunet (" + failing.hostAndPort() +
                                              "): " + GetParam().reason))
        << script.errors()[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(homeFile("beepERR.mp3")));
    // As far as it was written: nothing, or the first bytes of a slow answer.
    const qint64 leftBehind = QFileInfo(homeFile("beepERR.mp3")).size();
    if (GetParam().dripMs == 0)
        EXPECT_EQ(leftBehind, 0);
    else
        EXPECT_LT(leftBehind, 100);
    EXPECT_FALSE(QFileInfo::exists(homeFile("beepOK.mp3")));
    EXPECT_FALSE(QFileInfo::exists(homeFile("beepGata.mp3")));

    // With the server back, the file left empty is not fetched again; the rest are.
    env_.set("WKALVO_SOUNDS_HOST", sounds_->hostAndPort());
    script.clearShown();
    openLogin(script, [](TmLogin* d) {
        EXPECT_EQ(d->Edit1->text(), kCompany);
        EXPECT_EQ(d->Edit2->text(), "ion");
        d->close();
    });
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
    EXPECT_EQ(requestedPaths(*sounds_),
              (QStringList{"GET /vyrSounds/beepOK.mp3", "GET /vyrSounds/beepGata.mp3"}));
    EXPECT_EQ(QFileInfo(homeFile("beepERR.mp3")).size(), leftBehind);
}

const TransportCase kTransport[] = {
    {"ConnectionRefused", peers::HttpPeer::Scheme::Https, true, 0,
     "Failed to connect to 127.0.0.1 port"},
    {"UntrustedCertificate", peers::HttpPeer::Scheme::UntrustedHttps, false, 0,
     "SSL certificate problem"},
    {"SlowButSteady", peers::HttpPeer::Scheme::Https, false, 500,
     "cererea a depasit limita de timp de 1 s"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SoundTransportError, ::testing::ValuesIn(kTransport),
                         [](const auto& info) { return std::string(info.param.name); });

// After a failed show the sign-in still works; what was typed is remembered.
TEST_F(SignInTest, SignInAfterAFailedShow) {
    env_.set("WKALVO_SOUNDS_HOST", "127.0.0.1:1");
    writeRememberedLogin("ALTA FIRMA", "altcineva");
    ModalScript script;
    bool stillShown = true;
    const ui::ModalResult result = signIn(script, {kCompany, "ion", "demo123"}, &stillShown);
    EXPECT_EQ(script.errors().size(), 1);  // the sound file's failure only
    EXPECT_EQ(result, ui::ModalResult::Ok);
    EXPECT_FALSE(stillShown);
    EXPECT_EQ(dmCon->glUser, "ion");
    EXPECT_TRUE(readFile(homeFile("vyrmob.json")).contains("DEMO DISTRIBUTIE SRL"));
    EXPECT_FALSE(readFile(homeFile("vyrmob.json")).contains("altcineva"));
}

}  // namespace
