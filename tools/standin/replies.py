"""What the stand-in's replies say besides the data: the JSON envelope of
every API reply, the HTML pages, and the form fields of a request."""

import urllib.parse
from http import HTTPStatus


def envelope(code, result, data=None, message=None):
    return {"code": code, "result": result,
            "message": message or ("OK" if result else HTTPStatus(code).phrase
                                   if code in HTTPStatus._value2member_map_ else "Error"),
            "data": data if data is not None else []}


def parse_form(text):
    """Form fields of a query or body, raw or percent-encoded, in order."""
    fields = []
    for part in text.split("&"):
        if not part:
            continue
        key, _, value = part.partition("=")
        fields.append((urllib.parse.unquote(key), urllib.parse.unquote(value)))
    return fields


HTML_ERROR = (b"<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
              b"<body><h1>Bad Gateway</h1><p>The story service is unavailable.</p>"
              b"</body></html>\n")
ROOT_PAGE = (b"<!DOCTYPE html>\n<html><head><title>Fablemoor stories</title></head>\n"
             b"<body><p>Fablemoor story service (local stand-in).</p></body></html>\n")
NOT_FOUND_PAGE = (b"<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
                  b"<body><h1>Not Found</h1></body></html>\n")


class ConnectionDropped(Exception):
    pass
