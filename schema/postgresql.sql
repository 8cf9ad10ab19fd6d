-- Hotel tables for PostgreSQL (written by the records work).
CREATE SCHEMA IF NOT EXISTS dbo;
