// Window tests are GoogleTest cases that need one QApplication for the whole run.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    // The offscreen platform's screen is a desktop's (1280 x 800), not its square default, so
    // that windows sized to the screen get the room they would have on one.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() || platform == "offscreen"
                                   ? QByteArray("offscreen:configfile=" QUORVEL_TEST_SCREEN)
                                   : platform);
    // Codes that arrive in a test are told on no desktop of the machine: a desktop's session bus
    // is replaced by one nobody listens on (still set, so tests that stay off a desktop's stores
    // still see one). A test that looks at notifications starts a bus of its own; the bus that
    // with_keyring.sh made for the password store's test is the tests' own and stays, and so
    // is the one with_atspi.sh made for the accessibility test.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        qEnvironmentVariableIsEmpty("QUORVEL_KEYRING_SESSION") && qEnvironmentVariableIsEmpty("QUORVEL_ATSPI_SESSION"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-test-session-bus");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
