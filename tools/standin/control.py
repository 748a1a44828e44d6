"""The stand-in's control requests (/_control/...), which a test uses to
set fault modes, pace, records and redirects, and to read the demo data as
served and the request log; they are not in the request log themselves."""

import json
import urllib.parse


class ControlRequests:
    """The handler's answers to control requests (a mixin of Handler)."""

    def control(self, path, body):
        st = self.state
        self.close_connection = self.headers.get("Connection", "").lower() == "close"
        try:
            payload = json.loads(body.decode("utf-8")) if body.strip() else {}
        except ValueError:
            return self.send_json(400, {"error": "body is not JSON"})
        if path == "/_control/faults":
            if self.command == "POST":
                modes = payload.get("modes", [])
                if not isinstance(modes, list) or not all(isinstance(m, str) for m in modes):
                    return self.send_json(400, {"error": "modes must be a list of texts"})
                try:
                    st.set_faults(modes)
                except ValueError as e:
                    return self.send_json(400, {"error": str(e)})
            with st.lock:
                active = [f.text for f in st.faults]
            return self.send_json(200, {"modes": active})
        if path == "/_control/slow" and self.command == "POST":
            try:
                chunk = int(payload.get("chunkBytes", st.slow_chunk))
                pause = int(payload.get("pauseMs", st.slow_pause * 1000))
                delay = int(payload.get("apiDelayMs", st.api_delay * 1000))
            except (TypeError, ValueError):
                return self.send_json(400, {"error": "chunkBytes, pauseMs and apiDelayMs must "
                                                     "be numbers"})
            if chunk < 1 or pause < 0 or delay < 0:
                return self.send_json(400, {"error": "chunkBytes >= 1, pauseMs >= 0, "
                                                     "apiDelayMs >= 0"})
            st.slow_chunk, st.slow_pause, st.api_delay = chunk, pause / 1000.0, delay / 1000.0
            return self.send_json(200, {"chunkBytes": chunk, "pauseMs": pause,
                                        "apiDelayMs": delay})
        if path == "/_control/rate" and self.command == "POST":
            try:
                mbps = float(payload.get("megabytesPerSecond", 0))
            except (TypeError, ValueError):
                return self.send_json(400, {"error": "megabytesPerSecond must be a number"})
            if mbps < 0:
                return self.send_json(400, {"error": "megabytesPerSecond >= 0"})
            st.rate = mbps * 1e6
            return self.send_json(200, {"megabytesPerSecond": mbps})
        if path == "/_control/records" and self.command == "POST":
            name = payload.get("characterId", True)
            if not isinstance(name, bool):
                return self.send_json(400, {"error": "characterId must be true or false"})
            st.name_character = name
            return self.send_json(200, {"characterId": name})
        if path == "/_control/redirect":
            if self.command == "POST":
                to = payload.get("to", "")
                if not isinstance(to, str) or (to and not urllib.parse.urlsplit(to).scheme):
                    return self.send_json(400, {"error": "to must be an absolute URL or \"\""})
                st.redirect_to = to
            return self.send_json(200, {"to": st.redirect_target()})
        if path == "/_control/manifest":
            return self.send_json(200, st.served_manifest())
        if path == "/_control/requests":
            if self.command == "DELETE":
                st.log.clear()
                return self.send_json(200, [])
            return self.send_json(200, list(st.log))
        return self.send_json(404, {"error": "unknown control request"})
