import QtQuick 2.4
import "."

FeedbackForm {
    title.color: Theme.success
    image.source: "images/good.png"
}
