"""An issue tracker's GraphQL API for the tests, keeping its teams and issues
in memory. Script: {"web_host", "key" (the only key it accepts), "teams":
how many teams it has, "team_key", "lose_creations": how many successful
creations get no reply (the connection closes instead), "replies": {"N":
scripted reply} for the N-th request (from 0)}. Every logged request carries
"issues", how many issues exist after it."""

import json
import threading

from https_fixture import Reply, serve

PAGE = 100


class Tracker:
    def __init__(self, script):
        self.web_host = script.get("web_host", "issues.vantrel.test")
        self.key = script.get("key", "")
        self.team_key = script.get("team_key", "VTL")
        self.teams = [
            {"id": "team-%d" % n, "name": "Team %d" % n, "key": "T%d" % n}
            for n in range(1, script.get("teams", 0) + 1)
        ]
        self.lose_creations = script.get("lose_creations", 0)
        self.replies = script.get("replies", {})
        self.issues = {}
        self.requests = 0
        self.lock = threading.Lock()

    def answer(self, request):
        with self.lock:
            index = self.requests
            self.requests += 1
            reply = self.reply(index, request)
            return reply, {"issues": len(self.issues)}

    def reply(self, index, request):
        if str(index) in self.replies:
            return Reply.scripted(self.replies[str(index)])
        headers = dict((name.lower(), value) for name, value in request["headers"])
        if headers.get("authorization") != self.key:
            return Reply.json(401, {"errors": [{"message": "Authentication required"}]})
        try:
            body = json.loads(request["body"])
            query = body["query"]
            variables = body.get("variables", {})
        except (ValueError, KeyError, TypeError):
            return Reply.json(400, {"errors": [{"message": "Bad request"}]})
        if query.startswith("query Teams"):
            start = int(variables.get("after", "cursor-0").split("-")[1])
            page = self.teams[start : start + PAGE]
            end = start + len(page)
            info = {"hasNextPage": end < len(self.teams), "endCursor": "cursor-%d" % end}
            return Reply.json(200, {"data": {"teams": {"nodes": page, "pageInfo": info}}})
        if query.startswith("query Existing"):
            found = self.issues.get(variables.get("id"))
            return Reply.json(200, {"data": {"issues": {"nodes": [found] if found else []}}})
        if query.startswith("mutation Report"):
            fields = variables["input"]
            if fields["id"] in self.issues:
                return Reply.json(200, {"errors": [{"message": "Issue id already exists"}]})
            identifier = "%s-%d" % (self.team_key, len(self.issues) + 1)
            issue = {
                "id": fields["id"],
                "identifier": identifier,
                "url": "https://%s/vantrel/issue/%s/report" % (self.web_host, identifier),
            }
            self.issues[fields["id"]] = issue
            if self.lose_creations > 0:
                self.lose_creations -= 1
                return Reply(drop=True)
            return Reply.json(200, {"data": {"issueCreate": {"success": True, "issue": issue}}})
        return Reply.json(200, {"errors": [{"message": "Unknown operation"}]})


if __name__ == "__main__":
    serve(Tracker)
