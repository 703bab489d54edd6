-- What the hosted authentication service keeps beside auth.users: identities, sessions,
-- refresh tokens (only their hashes), e-mailed one-time codes (hashed) and the PKCE flows of
-- the web sign-in. Only the server's owner connection reads or writes these tables. Owned, as
-- on the hosted project, by the authentication service's role.

SET ROLE supabase_auth_admin;

ALTER TABLE auth.users ADD COLUMN IF NOT EXISTS last_sign_in_at timestamptz;
ALTER TABLE auth.users ADD COLUMN IF NOT EXISTS confirmation_sent_at timestamptz;
ALTER TABLE auth.users ADD COLUMN IF NOT EXISTS recovery_sent_at timestamptz;

CREATE TABLE IF NOT EXISTS auth.identities (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
    provider text NOT NULL,
    provider_id text NOT NULL,
    identity_data jsonb NOT NULL DEFAULT '{}',
    last_sign_in_at timestamptz,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (provider, provider_id)
);
CREATE INDEX IF NOT EXISTS identities_user_idx ON auth.identities (user_id);

CREATE TABLE IF NOT EXISTS auth.sessions (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
    amr text NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    refreshed_at timestamptz
);
CREATE INDEX IF NOT EXISTS sessions_user_idx ON auth.sessions (user_id);

-- Single use: a used token is kept as revoked so that its reuse can be recognised.
CREATE TABLE IF NOT EXISTS auth.refresh_tokens (
    token_hash text PRIMARY KEY,
    session_id uuid NOT NULL REFERENCES auth.sessions (id) ON DELETE CASCADE,
    revoked boolean NOT NULL DEFAULT false,
    revoked_at timestamptz,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS refresh_tokens_session_idx ON auth.refresh_tokens (session_id);

-- A session ends for every door at one moment. Each request of a session takes its user's
-- lock shared for its whole transaction and then finds the session; whoever ends sessions
-- takes that lock whole (before the account's row, which requests may wait for), so requests
-- already past the check are done before the end commits, and those that come meanwhile wait
-- and then find the session gone. Realtime hears each ended session on "sesiones_terminadas".

-- Without settings of its own, so that it is inlined where it is called.
CREATE OR REPLACE FUNCTION auth.session_lock(uid uuid) RETURNS bigint
LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.hashtextextended(uid::text, 0) $$;

-- On every request of a session: the server passes NULL for a claim that is no UUID.
CREATE OR REPLACE FUNCTION auth.hold_session(uid uuid, sid uuid) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    PERFORM pg_advisory_xact_lock_shared(auth.session_lock(uid));
    -- A statement of its own, so that it sees an end committed while the lock was awaited.
    IF NOT EXISTS (SELECT 1 FROM auth.sessions WHERE id = sid AND user_id = uid) THEN
        -- PostgREST answers a PTnnn error with status nnn.
        RAISE EXCEPTION USING ERRCODE = 'PT401',
            MESSAGE = 'Session from session_id claim in JWT does not exist';
    END IF;
    -- Held until the transaction ends: the tables' rules need not look the session up again.
    PERFORM set_config('velkaro.sesion_sostenida', sid::text, true);
END
$$;
REVOKE ALL ON FUNCTION auth.hold_session(uuid, uuid) FROM PUBLIC;
-- The server's own role too: it calls this in the statement that takes the caller's role, so
-- the call is resolved and its right checked before that role is taken.
GRANT USAGE ON SCHEMA auth TO authenticator;
GRANT EXECUTE ON FUNCTION auth.hold_session(uuid, uuid)
    TO anon, authenticated, service_role, authenticator;

CREATE OR REPLACE FUNCTION auth.ending_session() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(auth.session_lock(OLD.user_id));
    RETURN OLD;
END
$$;
CREATE OR REPLACE TRIGGER ending BEFORE DELETE ON auth.sessions
    FOR EACH ROW EXECUTE FUNCTION auth.ending_session();

CREATE OR REPLACE FUNCTION auth.ended_sessions() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
BEGIN
    PERFORM pg_notify('sesiones_terminadas', id::text) FROM gone;
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER ended AFTER DELETE ON auth.sessions
    REFERENCING OLD TABLE AS gone FOR EACH STATEMENT EXECUTE FUNCTION auth.ended_sessions();

-- One live code per user and kind; code_hash = sha256(email || code), the "token_hash" form.
CREATE TABLE IF NOT EXISTS auth.one_time_codes (
    user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
    kind text NOT NULL CHECK (kind IN ('signup', 'recovery')),
    code_hash text NOT NULL,
    attempts integer NOT NULL DEFAULT 0,
    created_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (user_id, kind)
);
CREATE INDEX IF NOT EXISTS one_time_codes_hash_idx ON auth.one_time_codes (code_hash);

CREATE TABLE IF NOT EXISTS auth.flow_state (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    provider text NOT NULL,
    code_challenge text NOT NULL,
    code_challenge_method text NOT NULL,
    redirect_to text NOT NULL,
    auth_code_hash text UNIQUE,
    user_id uuid REFERENCES auth.users (id) ON DELETE CASCADE,
    created_at timestamptz NOT NULL DEFAULT now()
);

REVOKE ALL ON auth.identities, auth.sessions, auth.refresh_tokens, auth.one_time_codes,
    auth.flow_state FROM PUBLIC, anon, authenticated;
-- The hosted project lets postgres read the sessions: the access rules of the migrations
-- check a token's session against them.
GRANT SELECT ON auth.sessions TO postgres;

CREATE OR REPLACE FUNCTION auth.hash_password(password text) RETURNS text
LANGUAGE sql VOLATILE SET search_path = extensions, public, pg_catalog
AS $$ SELECT crypt(password, gen_salt('bf', 10)) $$;

CREATE OR REPLACE FUNCTION auth.password_matches(password text, hashed text) RETURNS boolean
LANGUAGE sql STABLE SET search_path = extensions, public, pg_catalog
AS $$ SELECT hashed IS NOT NULL AND hashed <> '' AND crypt(password, hashed) = hashed $$;

REVOKE ALL ON FUNCTION auth.hash_password(text), auth.password_matches(text, text)
    FROM PUBLIC;

-- The user object of the authentication API.
CREATE OR REPLACE FUNCTION auth.user_json(uid uuid) RETURNS json
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT json_build_object(
        'id', u.id,
        'aud', 'authenticated',
        'role', 'authenticated',
        'email', u.email,
        'phone', '',
        'email_confirmed_at', u.email_confirmed_at,
        'confirmed_at', u.email_confirmed_at,
        'confirmation_sent_at', u.confirmation_sent_at,
        'recovery_sent_at', u.recovery_sent_at,
        'last_sign_in_at', u.last_sign_in_at,
        'app_metadata', u.raw_app_meta_data || jsonb_build_object(
            'provider', coalesce((SELECT i.provider FROM auth.identities i
                                  WHERE i.user_id = u.id ORDER BY i.created_at LIMIT 1), 'email'),
            'providers', coalesce((SELECT jsonb_agg(DISTINCT i.provider) FROM auth.identities i
                                   WHERE i.user_id = u.id), '[]'::jsonb)),
        'user_metadata', u.raw_user_meta_data,
        'identities', coalesce((
            SELECT json_agg(json_build_object(
                'identity_id', i.id,
                'id', i.provider_id,
                'user_id', i.user_id,
                'identity_data', i.identity_data,
                'provider', i.provider,
                'email', i.identity_data ->> 'email',
                'last_sign_in_at', i.last_sign_in_at,
                'created_at', i.created_at,
                'updated_at', i.updated_at) ORDER BY i.created_at)
            FROM auth.identities i WHERE i.user_id = u.id), '[]'::json),
        'created_at', u.created_at,
        'updated_at', u.updated_at,
        'is_anonymous', false)
    FROM auth.users u WHERE u.id = uid
$$;
REVOKE ALL ON FUNCTION auth.user_json(uuid) FROM PUBLIC;

RESET ROLE;
