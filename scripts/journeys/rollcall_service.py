#!/usr/bin/env python3
"""A stand-in for the school's roll-call web service, on a loopback port, for the desk journeys.

It answers the program's login and deduction as the service does and writes every request it
got, one JSON object a line, to the log file; the journey checks the deduction the desk sent.
The check-in rows themselves are the service's to write: this stand-in writes none.
  rollcall_service.py PORTFILE LOGFILE   (prints nothing; writes the port it took to PORTFILE)
"""
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port_file, log_file = sys.argv[1], sys.argv[2]


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        fields = {}
        if self.headers.get("Content-Type", "").startswith("application/x-www-form-urlencoded"):
            fields = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True).items()}
        # A password never goes to the log.
        fields.pop("usrPwd", None)
        entry = {"path": self.path, "cookie": self.headers.get("Cookie", ""), "fields": fields}
        with open(log_file, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        action = fields.get("action", "")
        if action == "login":
            answer, cookie = {"result": 0}, "PHPSESSID=journeys; path=/"
        elif action == "xiaoke":
            answer, cookie = {"result": 0, "desc": "消课成功"}, None
        else:
            answer, cookie = {"result": 0}, None
        data = json.dumps(answer, ensure_ascii=False).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        if cookie:
            self.send_header("Set-Cookie", cookie)
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
