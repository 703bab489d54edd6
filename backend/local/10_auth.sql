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
