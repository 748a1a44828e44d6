import QtQuick 2.4
import "."

FeedbackForm {
    Accessible.role: Accessible.AlertMessage
    title.color: Theme.failure
    image.source: "images/bad.png"
}
