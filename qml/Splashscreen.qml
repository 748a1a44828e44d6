import QtQuick 2.4

SplashscreenForm {
    id: splashScreen
    z: 2
}
