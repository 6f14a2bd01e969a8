"""A reporting relay for the tests: answers POST /v1/reports with a receipt
for the report it was sent, unless the script says otherwise for that
request. Script: {"web_host": host of receipt addresses,
"replies": [scripted reply, or {"receipt": true, "delay": seconds}, ...]} taken in order, one
per request; once they are used up every request gets a receipt."""

import json
import threading

from https_fixture import Reply, serve


class Relay:
    def __init__(self, script):
        self.web_host = script.get("web_host", "issues.vantrel.test")
        self.replies = list(script.get("replies", []))
        self.issued = 0
        self.lock = threading.Lock()

    def answer(self, request):
        with self.lock:
            planned = self.replies.pop(0) if self.replies else {"receipt": True}
            if not planned.get("receipt"):
                return Reply.scripted(planned), {}
            if request["path"] != "/v1/reports" or request["method"] != "POST":
                return Reply.json(404, {}), {}
            try:
                report_id = json.loads(request["body"])["id"]
            except (ValueError, KeyError, TypeError):
                return Reply.json(400, {}), {}
            self.issued += 1
            identifier = "VTL-%d" % self.issued
            receipt = {
                "id": report_id,
                "identifier": identifier,
                "url": "https://%s/vantrel/issue/%s/problem-report" % (self.web_host, identifier),
            }
            reply = Reply.json(200, {"schemaVersion": 1, "receipt": receipt})
            reply.delay = planned.get("delay", 0.0)
            return reply, {}


if __name__ == "__main__":
    serve(Relay)
