-- The local backend never sends mail: every message is kept here, shown on the server's
-- console and at /_local/mail, where tests read the codes.
CREATE SCHEMA IF NOT EXISTS local_mail;
REVOKE ALL ON SCHEMA local_mail FROM PUBLIC;

CREATE TABLE IF NOT EXISTS local_mail.outbox (
    id bigserial PRIMARY KEY,
    created_at timestamptz NOT NULL DEFAULT now(),
    recipient text NOT NULL,
    subject text NOT NULL,
    body text NOT NULL,
    kind text NOT NULL,
    code text
);
CREATE INDEX IF NOT EXISTS outbox_recipient_idx ON local_mail.outbox (lower(recipient), id DESC);
